// Shared set-up of the network tests: a client that trusts a test CA through the
// system store or the bundle, logs to a file, and uses shrunken timings.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "netclient/netclient.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace vxo::netclient::testing {

// Sets environment variables for one test and restores them afterwards.
// Sets (or, with "", removes) a variable of the process's environment.
inline void SetEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), value.c_str());  // "" removes it
#else
  if (value.empty()) ::unsetenv(name.c_str()); else ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

class ScopedEnv {
 public:
  explicit ScopedEnv(std::map<std::string, std::string> vars) {
#ifdef _WIN32
    // Windows' names are one variable whatever their letter case: of two spellings given,
    // the one with a value stands.
    auto folded = [](std::string n) {
      for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return n;
    };
    for (auto it = vars.begin(); it != vars.end();) {
      const bool twinSet = it->second.empty() && std::ranges::any_of(vars, [&](const auto& other) {
        return other.first != it->first && folded(other.first) == folded(it->first) && !other.second.empty();
      });
      it = twinSet ? vars.erase(it) : std::next(it);
    }
#endif
    for (const auto& [k, v] : vars) {
      if (const char* old = std::getenv(k.c_str())) saved_[k] = old; else unset_.push_back(k);
      SetEnv(k, v);
    }
  }
  ScopedEnv(ScopedEnv&& other) noexcept : saved_(std::move(other.saved_)), unset_(std::move(other.unset_)) {
    other.saved_.clear();
    other.unset_.clear();
  }
  ~ScopedEnv() {
    for (const auto& [k, v] : saved_) SetEnv(k, v);
    for (const auto& k : unset_) SetEnv(k, "");
  }

 private:
  std::map<std::string, std::string> saved_;
  std::vector<std::string> unset_;
};

struct Fixture {
  vxo::testing::TempDir dir;
  vxo::testing::TestCA ca;
  std::string logPath = dir / "updater.log";
  logging::Logger log = logging::Logger::New(logPath, "", false);
  // Changes the settings of the clients made from here on.
  std::function<void(Settings&)> tune;

  // The system store holds `systemPem` only (empty: nothing) while the client is built.
  std::unique_ptr<Client> Make(std::string systemPem, std::string bundlePem, bool insecure = false,
                               std::optional<std::string> signingKey = std::nullopt) {
    vxo::testing::WriteFile(dir / "system.pem", systemPem);
    ScopedEnv env({{"SSL_CERT_FILE", dir / "system.pem"}, {"SSL_CERT_DIR", dir.path()}});
    Settings s;
    s.userAgent = "VXOstrelLauncher/4.0.4";
    s.insecureFallback = insecure;
    s.log = log;
    s.bundlePem = std::move(bundlePem);
    s.systemProxy = SystemProxy{};
    s.signingPublicKey = std::move(signingKey);
    s.timing.stallLimit = std::chrono::milliseconds(1000);
    s.timing.retryDelays = {std::chrono::milliseconds(20), std::chrono::milliseconds(60),
                            std::chrono::milliseconds(180)};
    s.retryRandom = [] { return 0.5; };  // the middle of the spread: the pauses as set
    if (tune) tune(s);
    return Client::New(std::move(s));
  }
  // A client that trusts the test CA the usual way.
  std::unique_ptr<Client> Trusting(std::optional<std::string> signingKey = std::nullopt) {
    return Make(ca.CertPem(), "", false, std::move(signingKey));
  }
  std::string Log() const { return vxo::testing::ReadFile(logPath); }
};

inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace vxo::netclient::testing
