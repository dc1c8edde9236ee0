// Quick Login: five saved accounts (display name, account, password, icon) kept in one
// file, "QuickLogin.dat" in the client's system folder, sealed with AES-256-GCM under a
// random key. The key lives in the launcher state, protected for the current user on
// this machine, so the file is useless to anyone else. Trouble with the key or the file
// never reaches the caller: the slots start empty, and when no key can be kept the
// profiles last only until the launcher closes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "logging/logger.h"
#include "quicklogin/profile.h"

namespace vxo::state {
class State;
}

namespace vxo::quicklogin {

// Where the file's key is kept.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // The key, or an empty text when none is stored; an error when one is stored but
  // cannot be used.
  [[nodiscard]] virtual Result<std::string> LoadKey() = 0;
  [[nodiscard]] virtual Result<void> SaveKey(std::string_view key) = 0;
};

// The key in the launcher state's "QuickLoginKey", protected for the current user.
class RegistryKeys final : public KeyStore {
 public:
  explicit RegistryKeys(const state::State& st) : st_(st) {}
  Result<std::string> LoadKey() override;
  Result<void> SaveKey(std::string_view key) override;

 private:
  const state::State& st_;
};

class Store {
 public:
  // The store of the file at `path` and the profiles read from it (all slots empty when
  // there is none or it cannot be read with this user's key; such a file is left as it
  // is until Save replaces it). Never fails; trouble is logged.
  static std::pair<Store, List> Open(std::string path, KeyStore& keys, std::optional<logging::Logger> log);

  // Replaces the file with `list`; does nothing when the key could not be kept.
  [[nodiscard]] Result<void> Save(const List& list) const;
  // Whether saving is possible.
  bool Persistent() const { return persist_; }

 private:
  Store(std::string path, std::optional<logging::Logger> log) : path_(std::move(path)), log_(std::move(log)) {}
  Result<List> read() const;
  template <class... A>
  void warn(std::string_view msg, const A&... kv) const {
    if (log_) log_->Warn(msg, kv...);
  }

  std::string path_;
  std::string key_;
  std::optional<logging::Logger> log_;
  bool persist_ = true;
};

}  // namespace vxo::quicklogin
