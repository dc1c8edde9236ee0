// What the launcher remembers between runs, in the current user's registry: the client
// folder, the last full check, the chosen content type and language, the last account,
// the runtime installer flag, the Quick Login key and the installed version of each
// content type. Every call opens the store afresh; nothing is kept in memory. Trouble
// with the store never stops the launcher: a failed read gives the empty value, a
// failed write is dropped, and the first failure of each operation is logged once.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "logging/logger.h"
#include "manifest/manifest.h"
#include "platform/registry.h"

namespace vxo::guard {
class OnceSet;
}

namespace vxo::state {

// The launcher's key below the current user.
inline constexpr std::string_view kPath = "Software\\VXOstrel\\Launcher";

using Clock = std::chrono::system_clock;

class State {
 public:
  // The launcher's key in the user's registry and the earlier launcher's preferences
  // node of this deployment; no logger.
  static State New();
  // The same on a given registry store and preferences node (tests, tools): a database
  // and a file on Linux, keys below HKCU on Windows (see platform/registry.h, prefs.h).
  static State At(std::string registry, std::string legacyPrefs);

  // Warnings go to `log` from now on (without one, failures are silent).
  void SetLogger(logging::Logger log);

  std::string ClientFolder() const;
  void SetClientFolder(std::string_view folder) const;
  // The end of the last successful full check; the zero time point means never.
  Clock::time_point LastFullCheck() const;
  void SetLastFullCheck(Clock::time_point when) const;
  std::string VersionType() const;
  void SetVersionType(std::string_view type) const;
  // The chosen interface language, earlier spellings mapped to "en" and "ru".
  std::string Language() const;
  void SetLanguage(std::string_view lang) const;
  std::string LastUser() const;
  void SetLastUser(std::string_view account) const;
  bool VcredistInstalled() const;
  void SetVcredistInstalled(bool installed) const;
  // The protected Quick Login key; empty when there is none or it cannot be read.
  std::string QuickLoginKey() const;
  // Also returns the failure, so that a key that was not kept is not used for saving.
  [[nodiscard]] Result<void> SetQuickLoginKey(std::string_view key) const;
  // The installed version of a content type; "" when none is recorded.
  std::string CurrentVersion(std::string_view type) const;
  void SetCurrentVersion(std::string_view type, std::string_view version) const;
  // The issue time of the newest manifest accepted from these addresses (the
  // configured address list as written); "" when none is recorded.
  std::string ManifestIssued(std::string_view source) const;
  void SetManifestIssued(std::string_view source, std::string_view issued) const;
  // Takes a manifest fetched from the address list `urls` or says why not: one issued
  // before the newest accepted from that list, or more than a day ahead of either clock,
  // is refused (manifest::CheckIssued). Only an accepted one's issue time is remembered.
  [[nodiscard]] Result<void> AcceptManifest(const std::vector<std::string>& urls, const manifest::Manifest& m,
                                            const manifest::Clocks& clocks) const;
  // Carries the language and the last account over from the earlier launcher when
  // this one has remembered neither; the names of what was carried over.
  std::vector<std::string> Migrate() const;

 private:
  State(std::string registry, std::string legacyPrefs);
  Result<platform::registry::Key> open(platform::registry::Access access) const;
  Result<platform::registry::Key> openKey(const std::string& keyPath, platform::registry::Access access,
                                          bool create) const;
  // What `get` (a Key reader such as &Key::GetText) gives for value `name` of the opened
  // `key`, or nothing; a failure is warned about once as `openOp` when the key did not
  // open and as `readOp` when the value could not be read.
  template <class Get>
  auto read(Result<platform::registry::Key> key, std::string_view openOp, std::string_view readOp, Get get,
            std::string_view name) const;
  std::string getString(std::string_view name) const;
  // Whether the value was written.
  bool setString(std::string_view name, std::string_view value) const;
  std::string versionKey(std::string_view type) const;
  void warnOnce(std::string_view operation, const Error& err) const;

  std::string path_;
  std::string legacyPath_;  // the preferences node of the earlier launcher (ReadPrefs)
  std::string registry_;    // the registry store; empty when it has no location
  std::optional<logging::Logger> log_;
  std::shared_ptr<guard::OnceSet> seen_;
};

// This machine's clock now and the server's last reading (nanoseconds since the Unix
// epoch, as the network client keeps it), for AcceptManifest.
manifest::Clocks ClocksNow(std::optional<int64_t> serverNanos);

// Trimmed and compared without case: "" stays "", LANGUAGE_ENGLISH is "en",
// LANGUAGE_RUSSIAN and LANGUAGE_RUSSIA are "ru"; anything else is returned unchanged.
std::string normalizeLanguage(std::string_view value);
// The time point of a stored "LastTimeFullCheck" (milliseconds since the Unix epoch);
// nullopt beyond what the clock can hold.
std::optional<Clock::time_point> fullCheckTime(uint64_t stored);
// "/" before each capital letter A-Z: "LAST_USER" → "/L/A/S/T_/U/S/E/R".
std::string encodePrefsName(std::string_view name);

}  // namespace vxo::state
