/*
 * Checks a server's certificate chain with OpenSSL and decides whether to accept it. The
 * constructor fills the certificate stores once. Verify then runs check against the system store
 * and, when isTrustError classes the failure as one of trust, again against the bundled store.
 * What is still unaccepted is refused or, with the fallback on, judged by the leaf's name alone.
 * The stores are owned by the Verifier; a mutex guards the set of hosts already logged.
 */
#include "netclient/verify.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

#include "base/ascii.h"
#include "base/fmt.h"
#include "netclient/system_roots.h"

namespace vxo::netclient {
namespace {

bool isIPAddress(const std::string& host) {
  return host.find(':') != std::string::npos ||
         (!host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || std::isdigit(static_cast<unsigned char>(c)); }));
}

ChainCheck check(X509_STORE* store, X509* leaf, STACK_OF_X509* intermediates, const std::string& host) {
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store, leaf, reinterpret_cast<STACK_OF(X509)*>(intermediates)) != 1) {
    return {false, X509_V_ERR_UNSPECIFIED, "the certificate check could not start"};
  }
  // The leaf must be usable for TLS server authentication, not merely chain to a known authority.
  X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  // With an empty host no name is set, and the chain alone decides.
  if (!host.empty()) {
    if (isIPAddress(host)) {
      X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
      X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    }
  }
  if (X509_verify_cert(ctx.get()) == 1) return {true, 0, ""};
  int code = X509_STORE_CTX_get_error(ctx.get());
  return {false, code, Sprintf("x509: %s", X509_verify_cert_error_string(code))};
}

// Returns a store that the caller must free, even when count is 0. Reading ends at the first block
// that yields no certificate, which is also how the end of the text shows.
X509_STORE* loadBundle(std::string_view pem, int& count) {
  count = 0;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  X509_STORE* store = X509_STORE_new();
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++count;
    // The store holds its own reference, so this one is released whether or not the add succeeded.
    X509_free(cert);
  }
  return store;
}

}  // namespace

bool isTrustError(const ChainCheck& c) {
  switch (c.code) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
    case X509_V_ERR_EMAIL_MISMATCH:
      // Another set of authorities cannot change whom the leaf was issued for, so a mismatch does
      // not lead to a second check.
      return false;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_CERT_REVOKED:
      return true;
    default: {
      // Codes not listed are judged by their text. The "x509: " that check puts in front contains
      // neither word.
      const std::string lower = ascii::ToLower(c.message);
      return lower.find("certificate") != std::string::npos || lower.find("authority") != std::string::npos;
    }
  }
}

Verifier::Verifier(std::string_view bundlePem, bool insecureFallback, logging::Logger log)
    : insecureFallback_(insecureFallback), log_(std::move(log)) {
  system_ = loadSystemRoots(log_);
  if (!bundlePem.empty()) {
    int count = 0;
    bundled_ = loadBundle(bundlePem, count);
    if (count == 0) {
      // An empty store would fail each chain; nullptr makes Verify skip the second check and
      // HasBundle return false.
      X509_STORE_free(bundled_);
      bundled_ = nullptr;
      log_.Warn("the bundled certificate authorities could not be parsed");
    }
  }
}

Verifier::~Verifier() {
  X509_STORE_free(system_);
  X509_STORE_free(bundled_);
}

bool Verifier::firstReport(const std::string& host) {
  std::lock_guard lock(mu_);
  // insert reports true only for a host not yet in the set. The three kinds of record in Verify
  // share this set, so whichever comes first for a host is the one logged.
  return reported_.insert(host).second;
}

Result<void> Verifier::Verify(X509* leaf, STACK_OF_X509* intermediates, const std::string& host) {
  if (!leaf) return Fail(Error("tls: the server presented no certificate"));
  ChainCheck system = check(system_, leaf, intermediates, host);
  if (system.ok) return {};
  if (bundled_ && isTrustError(system)) {
    if (check(bundled_, leaf, intermediates, host).ok) {
      if (firstReport(host)) {
        log_.Info("certificate accepted using the bundled certificate authorities; the system store did not accept it",
                  "host", host, "systemError", system.message);
      }
      return {};
    }
  }
  // The error reported is the system store's, even when the bundled store was tried too.
  Error systemError(system.message);
  if (!insecureFallback_) return Fail(Errorf("tls: cannot verify the certificate for %s: %w", host, systemError));
  if (!host.empty()) {
    // The chain check may have stopped at a trust error before it compared names, so the name is
    // compared here directly on the leaf. Only 1 means a match; 0 and the negative error results
    // are refused alike.
    int match = isIPAddress(host) ? X509_check_ip_asc(leaf, host.c_str(), 0)
                                  : X509_check_host(leaf, host.c_str(), host.size(), 0, nullptr);
    if (match != 1) {
      Error mismatch(Sprintf("x509: certificate is not valid for %s", host));
      if (firstReport(host)) {
        log_.Error("the certificate offered is for a different host; refusing it even though InsecureTLSFallback is enabled",
                   "host", host, "error", mismatch);
      }
      return Fail(Errorf("tls: the certificate offered for %s is issued for a different host: %w", host, mismatch));
    }
  }
  // Set at each such acceptance, logged or not, and not cleared again.
  insecureUsed_.store(true);
  if (firstReport(host)) {
    log_.Warn("certificate could not be verified and was accepted anyway because InsecureTLSFallback is enabled; "
              "downloads are still hash-checked",
              "host", host, "error", systemError);
  }
  return {};
}

}  // namespace vxo::netclient
