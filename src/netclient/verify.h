// Whether a server's certificate is accepted, in three tiers: the system's
// certificate store, then the compiled-in authorities ("cacert.pem"), then, only when
// "InsecureTLSFallback" is on, any certificate issued for the requested host name.
// A name mismatch is never accepted. Each host gets at most one trust record.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"
#include "logging/logger.h"

typedef struct x509_st X509;
typedef struct x509_store_st X509_STORE;
typedef struct stack_st_X509 STACK_OF_X509;

namespace vxo::netclient {

// The result of checking one chain against one store.
struct ChainCheck {
  bool ok = false;
  int code = 0;         // the certificate library's error code
  std::string message;  // its text
};

// Whether a failed check is a trust failure (unknown authority, expired or otherwise
// invalid certificate) rather than a name mismatch.
bool isTrustError(const ChainCheck& check);

class Verifier {
 public:
  // `bundlePem`: the compiled-in authorities (empty: none). Logs what it could not load.
  Verifier(std::string_view bundlePem, bool insecureFallback, logging::Logger log);
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  // Decides on a presented chain (leaf first; nullptr when none) for `host`.
  [[nodiscard]] Result<void> Verify(X509* leaf, STACK_OF_X509* intermediates, const std::string& host);

  bool InsecureUsed() const { return insecureUsed_.load(); }
  bool HasBundle() const { return bundled_ != nullptr; }

 private:
  // Logs under `host` only the first time any trust record is written for it.
  bool firstReport(const std::string& host);

  X509_STORE* system_ = nullptr;
  X509_STORE* bundled_ = nullptr;
  bool insecureFallback_;
  logging::Logger log_;
  std::atomic<bool> insecureUsed_{false};
  std::mutex mu_;
  std::set<std::string> reported_;
};

}  // namespace vxo::netclient
