#include "state/state.h"

#include <cerrno>
#include <functional>
#include <type_traits>

#include "base/ascii.h"
#include "base/fmt.h"
#include "guard/guard.h"
#include "state/prefs.h"

namespace vxo::state {

using platform::registry::Access;
using platform::registry::Key;

// The set of operations already warned about is held by a shared pointer, so copies of a State
// share it and the const methods can add to it.
State::State(std::string registry, std::string legacyPrefs)
    : path_(kPath), legacyPath_(std::move(legacyPrefs)), registry_(std::move(registry)),
      seen_(std::make_shared<guard::OnceSet>()) {}

State State::New() { return State(platform::registry::DefaultPath().value_or(""), DefaultPrefsLocation()); }

State State::At(std::string registry, std::string legacyPrefs) {
  return State(std::move(registry), std::move(legacyPrefs));
}

void State::SetLogger(logging::Logger log) { log_ = std::move(log); }

// Asks for the key to be created even when it is opened for reading.
Result<Key> State::open(Access access) const { return openKey(path_, access, true); }

Result<Key> State::openKey(const std::string& keyPath, Access access, bool create) const {
  if (registry_.empty()) return Fail(Error("registry: the user has no configuration folder"));
  return Key::Open(registry_, keyPath, access, create);
}

void State::warnOnce(std::string_view operation, const Error& err) const {
  // A value that was never stored is an ordinary state and is not worth a warning. The logger is
  // tested before First marks the operation, so a failure met while there is no logger does not
  // use up its single warning.
  if (Is(err, platform::registry::kNotFound) || !log_) return;
  if (!seen_->First(operation)) return;
  log_->Warn("the registry refused an operation; the launcher will not remember this between runs", "operation",
             operation, "key", "HKCU\\" + path_, "error", err);
}

template <class Get>
auto State::read(Result<Key> key, std::string_view openOp, std::string_view readOp, Get get,
                 std::string_view name) const {
  using T = typename std::invoke_result_t<Get, const Key&, std::string_view>::value_type;
  // The key arrives as a Result, so callers can pass the outcome of open directly and a failed
  // opening is handled here for all getters.
  if (!key) {
    warnOnce(openOp, key.error());
    return std::optional<T>();
  }
  auto v = std::invoke(get, *key, name);
  if (!v) {
    warnOnce(readOp, v.error());
    return std::optional<T>();
  }
  return std::optional<T>(std::move(*v));
}

std::string State::getString(std::string_view name) const {
  // The name is part of the operation text, so each value gets a warning of its own, while "open"
  // is shared by everything in the main key.
  return read(open(Access::Query), "open", Sprintf("read %s", name), &Key::GetText, name).value_or("");
}

// The setters ignore the outcome; Migrate needs it to report only what was really stored.
bool State::setString(std::string_view name, std::string_view value) const {
  auto key = open(Access::Set);
  if (!key) {
    warnOnce("open", key.error());
    return false;
  }
  if (auto r = key->SetText(name, value); !r) {
    warnOnce(Sprintf("write %s", name), r.error());
    return false;
  }
  return true;
}

std::string State::ClientFolder() const { return getString("ClientFolder"); }
void State::SetClientFolder(std::string_view folder) const { setString("ClientFolder", folder); }
std::string State::VersionType() const { return getString("VersionType"); }
void State::SetVersionType(std::string_view type) const { setString("VersionType", type); }
// Older spellings are translated on reading; the stored text stays as it is.
std::string State::Language() const { return normalizeLanguage(getString("Language")); }
void State::SetLanguage(std::string_view lang) const { setString("Language", lang); }
std::string State::LastUser() const { return getString("LastUser"); }
void State::SetLastUser(std::string_view account) const { setString("LastUser", account); }

Clock::time_point State::LastFullCheck() const {
  auto ms = read(open(Access::Query), "open", "read LastTimeFullCheck", &Key::GetInteger, "LastTimeFullCheck");
  if (!ms) return Clock::time_point();
  auto when = fullCheckTime(*ms);
  if (!when) {
    // Refused like an unreadable value, so the next start checks in full.
    warnOnce("read LastTimeFullCheck",
             Errorf("registry: LastTimeFullCheck %d lies beyond the latest time this clock can hold", *ms));
    return Clock::time_point();
  }
  return *when;
}

void State::SetLastFullCheck(Clock::time_point when) const {
  auto key = open(Access::Set);
  if (!key) return warnOnce("open", key.error());
  // Rounds down, also before the epoch: 1.9 ms becomes 1 and -0.5 ms becomes -1.
  auto ms = std::chrono::floor<std::chrono::milliseconds>(when.time_since_epoch()).count();
  // The store takes unsigned numbers: -1 is written as 2^64 - 1 and comes back as -1 through the
  // cast in LastFullCheck.
  if (auto r = key->SetQword("LastTimeFullCheck", static_cast<uint64_t>(ms)); !r) {
    warnOnce("write LastTimeFullCheck", r.error());
  }
}

bool State::VcredistInstalled() const {
  auto v = read(open(Access::Query), "open", "read VcredistInstalled", &Key::GetInteger, "VcredistInstalled");
  // Any number but 0 counts as installed; a missing or unreadable value counts as not installed.
  return v.value_or(0) != 0;
}

void State::SetVcredistInstalled(bool installed) const {
  auto key = open(Access::Set);
  if (!key) return warnOnce("open", key.error());
  if (auto r = key->SetDword("VcredistInstalled", installed ? 1 : 0); !r) warnOnce("write VcredistInstalled", r.error());
}

std::string State::QuickLoginKey() const {
  return read(open(Access::Query), "open", "read QuickLoginKey", &Key::GetBinary, "QuickLoginKey").value_or("");
}

// Unlike the other setters it both warns and returns the error, since the caller has to know
// whether the key was kept.
Result<void> State::SetQuickLoginKey(std::string_view bytes) const {
  auto key = open(Access::Set);
  if (!key) {
    warnOnce("open", key.error());
    return Fail(key);
  }
  if (auto r = key->SetBinary("QuickLoginKey", bytes); !r) {
    warnOnce("write QuickLoginKey", r.error());
    return r;
  }
  return {};
}

std::string State::versionKey(std::string_view type) const { return path_ + "\\" + std::string(type); }

std::string State::CurrentVersion(std::string_view type) const {
  // Opened without creating, so asking about a content type leaves no empty subkey behind. The
  // opening is warned about per type, the reading once for all types.
  return read(openKey(versionKey(type), Access::Query, false), Sprintf("open %s", type), "read CurrentVersion",
              &Key::GetText, "CurrentVersion")
      .value_or("");
}

void State::SetCurrentVersion(std::string_view type, std::string_view version) const {
  auto key = openKey(versionKey(type), Access::Set, true);
  if (!key) return warnOnce(Sprintf("open %s", type), key.error());
  if (auto r = key->SetText("CurrentVersion", version); !r) warnOnce("write CurrentVersion", r.error());
}

// One value per address list, named by the list, under a subkey of its own.
std::string State::ManifestIssued(std::string_view source) const {
  // The address list serves as the value's name but stays out of the operation text, so all lists
  // share one warning.
  return read(openKey(path_ + "\\Manifests", Access::Query, false), "open Manifests", "read a manifest's issue time",
              &Key::GetText, source)
      .value_or("");
}

void State::SetManifestIssued(std::string_view source, std::string_view issued) const {
  auto key = openKey(path_ + "\\Manifests", Access::Set, true);
  if (!key) return warnOnce("open Manifests", key.error());
  if (auto r = key->SetText(source, issued); !r) warnOnce("write a manifest's issue time", r.error());
}

Result<void> State::AcceptManifest(const std::vector<std::string>& urls, const manifest::Manifest& m,
                                   const manifest::Clocks& clocks) const {
  std::string source;  // the key: the list as the configuration writes it
  for (const std::string& url : urls) source += (source.empty() ? "" : ",") + url;
  if (auto r = manifest::CheckIssued(m.Issued, ManifestIssued(source), clocks); !r) return r;
  if (!m.Issued.empty()) SetManifestIssued(source, m.Issued);
  return {};
}

manifest::Clocks ClocksNow(std::optional<int64_t> serverNanos) {
  manifest::Clocks c;
  c.machine = std::chrono::floor<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
  if (serverNanos) c.server = *serverNanos / 1'000'000'000;
  return c;
}

std::vector<std::string> State::Migrate() const {
  std::vector<std::string> carried;
  // Either value is enough to stop, so a choice made in this launcher is not overwritten and a
  // successful migration is not repeated.
  if (!Language().empty() || !getString("LastUser").empty()) return carried;
  auto node = ReadPrefs(legacyPath_);
  // A missing or malformed file is passed over silently: there is simply nothing to carry over.
  if (!node) return carried;
  // Translated before it is stored, so LANGUAGE_RUSSIAN is written as "ru".
  if (std::string lang = normalizeLanguage(decodePrefsValue(*node, "Language")); !lang.empty()) {
    if (setString("Language", lang)) carried.push_back("language");
  }
  if (std::string user = decodePrefsValue(*node, "LAST_USER"); !user.empty()) {
    if (setString("LastUser", user)) carried.push_back("lastUser");
  }
  return carried;
}

std::string normalizeLanguage(std::string_view value) {
  // The trimmed capitals serve only for comparing: " language_russia " gives "ru", but " fr "
  // comes back with its blanks. A value of blanks alone gives "".
  std::string key = ascii::ToUpper(ascii::Trim(value));
  if (key.empty()) return "";
  if (key == "LANGUAGE_ENGLISH") return "en";
  if (key == "LANGUAGE_RUSSIAN" || key == "LANGUAGE_RUSSIA") return "ru";
  return std::string(value);
}

std::optional<Clock::time_point> fullCheckTime(uint64_t stored) {
  // Beyond what the clock holds (after the year 2262 in nanoseconds) it would overflow.
  constexpr auto kLatest = std::chrono::floor<std::chrono::milliseconds>(Clock::duration::max()).count();
  if (stored > static_cast<uint64_t>(kLatest)) return std::nullopt;
  return Clock::time_point(std::chrono::milliseconds(static_cast<int64_t>(stored)));
}

std::string encodePrefsName(std::string_view name) {
  std::string out;
  for (char c : name) {
    // Compares with plain ASCII bounds, so the locale has no influence and other bytes pass
    // through: "Language" becomes "/Language".
    if (c >= 'A' && c <= 'Z') out += '/';
    out += c;
  }
  return out;
}

}  // namespace vxo::state
