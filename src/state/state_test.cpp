#include "state/state.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>

#include <cwchar>
#else
#include <sqlite3.h>
#endif

#include "state/prefs.h"
#include "support/temp_dir.h"
#include "support/temp_registry.h"

namespace vxo::state {
namespace {

using platform::registry::Access;
using platform::registry::Key;
using testing::Count;
using testing::ReadFile;
using testing::TempDir;
using testing::TempRegistry;

#ifdef _WIN32
// The earlier launcher's node inside a test's registry store.
std::string prefsIn(const TempRegistry& reg, const TempDir&) {
  return reg.store() + "\\Software\\JavaSoft\\Prefs\\vxostrel\\launcher";
}

// Stores the earlier launcher's entries as it did: REG_SZ values of its node.
void writePrefs(const std::string& node, const Prefs& entries) {
  const std::string root = node.substr(0, node.find("\\Software\\JavaSoft"));
  auto key = Key::Open(root, node.substr(root.size() + 1), Access::Set, true);
  ASSERT_TRUE(key.has_value()) << key.error().Message();
  for (const auto& [name, value] : entries) ASSERT_TRUE(key->SetText(name, value).has_value());
}

// Gives key `path` of the store a security that denies `denied` (access bits) to
// everyone, or, with 0, that allows everything again.
void secure(const std::string& store, const std::string& path, DWORD denied) {
  const std::string full = store.substr(5) + "\\" + path;
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, std::wstring(full.begin(), full.end()).c_str(), 0, nullptr, 0,
                              WRITE_DAC, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  wchar_t sddl[64];
  std::swprintf(sddl, 64, denied ? L"D:(D;;0x%lx;;;WD)(A;;KA;;;WD)" : L"D:(A;;KA;;;WD)", denied);
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr));
  EXPECT_EQ(::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
  ::LocalFree(sd);
  ::RegCloseKey(key);
}
#else
std::string prefsIn(const TempRegistry&, const TempDir& dir) { return dir / "prefs/prefs.xml"; }

// Stores the earlier launcher's entries as it did: a preferences file.
void writePrefs(const std::string& file, const Prefs& entries) {
  std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<!DOCTYPE map SYSTEM "http://java.sun.com/dtd/preferences.dtd">
<map MAP_XML_VERSION="1.0">
)";
  for (const auto& [name, value] : entries) xml += "  <entry key=\"" + name + "\" value=\"" + value + "\"/>\n";
  testing::WriteFile(file, xml + "</map>\n");
}
#endif

// A state on a fresh registry store and preferences node, with its warnings in a log
// file.
struct Fixture : ::testing::Test {
  TempDir dir;
  TempRegistry reg;
  std::string db = reg.store();
  std::string prefs = prefsIn(reg, dir);
  State st = State::At(db, prefs);
  std::string logPath = dir / "state.log";

  void SetUp() override { st.SetLogger(logging::Logger::New(logPath, "", false)); }
#ifdef _WIN32
  void TearDown() override {  // so that the store can be removed
    secure(db, std::string(kPath), 0);
    secure(db, std::string(kPath) + "\\live", 0);
  }
#endif
  std::string log() const { return ReadFile(logPath); }
  // Stores a value straight into the launcher's key.
  void put(std::string_view name, const platform::registry::Value& v) {
    auto key = Key::Open(db, kPath, Access::Set, true);
    ASSERT_TRUE(key.has_value()) << key.error().Message();
    ASSERT_TRUE(key->Set(name, v).has_value());
  }
  // From now on every write of a value fails while reads go on working. Windows refuses
  // the key's opening for writing, Linux (a trigger in the database) the write itself.
  void denyWrites() {
    put("Probe", {platform::registry::Type::SZ, "x"});  // the key (and its tables) exist
#ifdef _WIN32
    secure(db, std::string(kPath), KEY_SET_VALUE);
#else
    sqlite3* conn = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
    const char* sql =
        "CREATE TRIGGER deny_insert BEFORE INSERT ON vals BEGIN SELECT RAISE(ABORT, 'writing is denied'); END;"
        "CREATE TRIGGER deny_update BEFORE UPDATE ON vals BEGIN SELECT RAISE(ABORT, 'writing is denied'); END;";
    EXPECT_EQ(sqlite3_exec(conn, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(conn);
    sqlite3_close(conn);
#endif
  }
  // A store the launcher can neither read nor write: a file that is not a database, or
  // keys whose security refuses this user their values and subkeys.
  void makeUnusable() {
#ifdef _WIN32
    secure(db, std::string(kPath) + "\\live", KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
    secure(db, std::string(kPath), KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
#else
    testing::WriteFile(db, "not a database, not at all");
#endif
  }
};

TEST_F(Fixture, FirstReadCreatesTheKeySilentlyAndValuesRoundTrip) {
  EXPECT_EQ(st.Language(), "");
  // Opened without leave to create, so this succeeds only because the read above made the key.
  EXPECT_TRUE(Key::Open(db, kPath, Access::Query, false).has_value());
  EXPECT_EQ(st.ClientFolder(), "");
  EXPECT_EQ(st.LastFullCheck(), Clock::time_point{});
  EXPECT_FALSE(st.VcredistInstalled());
  EXPECT_EQ(st.QuickLoginKey(), "");
  EXPECT_EQ(st.CurrentVersion("live"), "");
  EXPECT_EQ(log(), "");

  st.SetClientFolder("/games/client");
  st.SetVersionType("live");
  st.SetLastUser("player_one");
  st.SetVcredistInstalled(true);
  // The length is given because the text starts with a zero byte; without it the string would be
  // empty.
  ASSERT_TRUE(st.SetQuickLoginKey(std::string("\0\x01\xff", 3)).has_value());
  st.SetCurrentVersion("live", "1.2");
  // The extra 999 microseconds must be dropped, not rounded up: the time read back below ends in
  // 123 milliseconds.
  auto when = Clock::time_point(std::chrono::milliseconds(1765800000123)) + std::chrono::microseconds(999);
  st.SetLastFullCheck(when);

  State again = State::At(db, prefs);  // nothing is kept in memory
  EXPECT_EQ(again.ClientFolder(), "/games/client");
  EXPECT_EQ(again.VersionType(), "live");
  EXPECT_EQ(again.LastUser(), "player_one");
  EXPECT_TRUE(again.VcredistInstalled());
  EXPECT_EQ(again.QuickLoginKey(), std::string("\0\x01\xff", 3));
  EXPECT_EQ(again.CurrentVersion("live"), "1.2");
  EXPECT_EQ(again.CurrentVersion("test"), "");
  EXPECT_EQ(again.LastFullCheck(), Clock::time_point(std::chrono::milliseconds(1765800000123)));
  // The getter also accepts a DWORD, so the stored type is checked on the raw value.
  auto raw = Key::Open(db, kPath, Access::Query, false)->Get("LastTimeFullCheck");
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->type, platform::registry::Type::QWORD);
  st.SetVcredistInstalled(false);
  EXPECT_FALSE(st.VcredistInstalled());
  EXPECT_EQ(log(), "");
}

TEST_F(Fixture, LanguageSpellings) {
  // Spaces around a LANGUAGE_ name are ignored and blank text reads as empty, but an unrecognised
  // spelling such as " En " comes back with its spaces and case.
  struct Case {
    const char* stored;
    const char* want;
  } cases[] = {{"  language_russia \t", "ru"}, {"LANGUAGE_RUSSIAN", "ru"}, {"LANGUAGE_ENGLISH", "en"},
               {"de", "de"},                   {"   ", ""},                 {" En ", " En "}};
  for (const Case& c : cases) {
    st.SetLanguage(c.stored);
    EXPECT_EQ(st.Language(), c.want) << '"' << c.stored << '"';
  }
  put("Language", {platform::registry::Type::EXPAND_SZ, "ru"});
  EXPECT_EQ(st.Language(), "ru");
}

TEST_F(Fixture, LastFullCheckTypes) {
  // The bytes are little-endian: e8 03 00 00 is 0x3E8, or 1000 milliseconds, hence one second.
  put("LastTimeFullCheck", {platform::registry::Type::DWORD, std::string("\xe8\x03\0\0", 4)});
  EXPECT_EQ(st.LastFullCheck(), Clock::time_point(std::chrono::seconds(1)));
  // A stored zero reads the same as no stored time and is not worth a warning.
  put("LastTimeFullCheck", {platform::registry::Type::QWORD, std::string(8, '\0')});
  EXPECT_EQ(st.LastFullCheck(), Clock::time_point{});
  EXPECT_EQ(log(), "");
  // Digits in a text value are not converted. The second read shows that the warning is not
  // repeated.
  put("LastTimeFullCheck", {platform::registry::Type::SZ, "1000"});
  EXPECT_EQ(st.LastFullCheck(), Clock::time_point{});
  EXPECT_EQ(st.LastFullCheck(), Clock::time_point{});
  EXPECT_EQ(Count(log(), "WARN"), 1) << log();
  EXPECT_EQ(Count(log(), "operation=\"read LastTimeFullCheck\""), 1) << log();
}

// A stored time beyond what the clock holds (nanoseconds end in 2262, and a QWORD of
// the earlier launcher may hold anything) reads as never, with a warning, not as an
// overflowed time.
TEST_F(Fixture, LastFullCheckBeyondTheClocksRange) {
  auto qword = [](uint64_t v) {
    std::string b(8, '\0');
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(v >> (8 * i));
    return platform::registry::Value{platform::registry::Type::QWORD, b};
  };
  const uint64_t latest = 9223372036854;  // ms: 2262-04-11T23:47:16.854Z
  put("LastTimeFullCheck", qword(latest));
  EXPECT_EQ(st.LastFullCheck(), Clock::time_point(std::chrono::milliseconds(latest)));
  EXPECT_EQ(log(), "");
  for (uint64_t beyond : {latest + 1, uint64_t(1) << 63, ~uint64_t(0)}) {
    put("LastTimeFullCheck", qword(beyond));
    EXPECT_EQ(st.LastFullCheck(), Clock::time_point{}) << beyond;
  }
  EXPECT_EQ(Count(log(), "operation=\"read LastTimeFullCheck\""), 1) << log();
  EXPECT_NE(log().find("LastTimeFullCheck 9223372036855 lies beyond the latest time this clock can hold"),
            std::string::npos)
      << log();
}

// The one way a fetched manifest is taken: per address list, never older than the last
// one taken from that list, never from the future, and only a taken one is remembered.
TEST_F(Fixture, AcceptManifestRemembersOnlyWhatItTakes) {
  const std::vector<std::string> game = {"https://a.invalid/m.json", "https://b.invalid/m.json"};
  const std::vector<std::string> launcher = {"https://a.invalid/launcher.json"};
  const manifest::Clocks clocks{.machine = 1797327000, .server = std::nullopt};  // 2026-12-15T09:30:00Z
  auto issued = [](std::string when) { return manifest::Manifest{.Entries = {}, .Issued = std::move(when)}; };

  ASSERT_TRUE(st.AcceptManifest(game, issued("2026-12-10T00:00:00Z"), clocks).has_value());
  EXPECT_EQ(st.ManifestIssued("https://a.invalid/m.json,https://b.invalid/m.json"), "2026-12-10T00:00:00Z");
  struct Case {
    const char* issued;
    bool taken;
  } cases[] = {{"2026-12-01T00:00:00Z", false}, {"2099-01-01T00:00:00Z", false}, {"2026-12-11T00:00:00Z", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(st.AcceptManifest(game, issued(c.issued), clocks).has_value(), c.taken) << c.issued;
  }
  EXPECT_EQ(State::At(db, prefs).ManifestIssued("https://a.invalid/m.json,https://b.invalid/m.json"),
            "2026-12-11T00:00:00Z");
  // Another list has its own time; after it, a manifest without one is refused.
  EXPECT_TRUE(st.AcceptManifest(launcher, issued("2026-12-01T00:00:00Z"), clocks).has_value());
  EXPECT_FALSE(st.AcceptManifest(launcher, issued(""), clocks).has_value());
  EXPECT_EQ(st.ManifestIssued("https://a.invalid/launcher.json"), "2026-12-01T00:00:00Z");
  EXPECT_EQ(log(), "");
}

// Linux refuses each write, so each value's write is an operation of its own; Windows
// refuses the key's opening for writing, the one operation "open" of every write.
TEST_F(Fixture, RefusedWritesWarnOncePerOperation) {
  denyWrites();
#ifdef _WIN32
  const char *lastUser = "operation=open ", *language = lastUser;
  const int warnings = 1;
#else
  const char *lastUser = "operation=\"write LastUser\"", *language = "operation=\"write Language\"";
  const int warnings = 3;
#endif
  st.SetLastUser("a");
  st.SetLastUser("b");
  EXPECT_EQ(Count(log(), "WARN"), 1) << log();
  EXPECT_EQ(Count(log(), lastUser), 1) << log();
  EXPECT_EQ(Count(log(), "the registry refused an operation; the launcher will not remember this between runs"), 1);
  EXPECT_EQ(Count(log(), "key=HKCU\\Software\\VXOstrel\\Launcher "), 1) << log();
  st.SetLanguage("ru");
  EXPECT_EQ(Count(log(), language), 1) << log();
  EXPECT_FALSE(st.SetQuickLoginKey("key").has_value());
  EXPECT_EQ(Count(log(), "WARN"), warnings) << log();
  EXPECT_EQ(st.LastUser(), "");  // reads go on
  EXPECT_EQ(st.Language(), "");
  EXPECT_EQ(Count(log(), "WARN"), warnings) << log();

  // No logger: silent.
  State quiet = State::At(db, prefs);
  quiet.SetLastUser("c");
  EXPECT_EQ(Count(log(), "WARN"), warnings);
}

TEST_F(Fixture, UnusableStoreReadsEmpty) {
  makeUnusable();
  EXPECT_EQ(st.LastUser(), "");
  EXPECT_EQ(st.CurrentVersion("live"), "");
  st.SetCurrentVersion("live", "2");
  EXPECT_EQ(Count(log(), "operation=open "), 1) << log();
  EXPECT_EQ(Count(log(), "operation=\"open live\""), 1) << log();
}

TEST_F(Fixture, MigratesFromTheEarlierLaunchersPreferences) {
  // Nothing to carry over without the node.
  EXPECT_TRUE(st.Migrate().empty());
  writePrefs(prefs, {{"/L/A/S/T_/U/S/E/R", "Old.Hand "}, {"LAST_USER", "ignored"}, {"/Language", ""}});
  EXPECT_EQ(st.Migrate(), std::vector<std::string>{"lastUser"});
  EXPECT_EQ(st.LastUser(), "Old.Hand ");
  EXPECT_TRUE(st.Migrate().empty());  // the launcher has its own state now

  TempDir otherDir;
  TempRegistry otherReg;
  const std::string otherPrefs = prefsIn(otherReg, otherDir);
  State other = State::At(otherReg, otherPrefs);
  writePrefs(otherPrefs, {{"Language", "LANGUAGE_RUSSIAN"}, {"LAST_USER", "x"}});
  EXPECT_EQ(other.Migrate(), (std::vector<std::string>{"language", "lastUser"}));
  EXPECT_EQ(other.Language(), "ru");
  auto stored = Key::Open(otherReg, kPath, Access::Query, false)->GetText("Language");
  EXPECT_EQ(stored.value_or(""), "ru");

  // A stored language, even with no last user, stops the migration.
  TempRegistry thirdReg;
  State third = State::At(thirdReg, otherPrefs);
  third.SetLanguage("en");
  EXPECT_TRUE(third.Migrate().empty());
  EXPECT_EQ(third.LastUser(), "");
}

TEST(PrefsNames, Encoding) {
  EXPECT_EQ(encodePrefsName("Language"), "/Language");
  // Each capital gets a slash before it, while the underscore stays bare.
  EXPECT_EQ(encodePrefsName("LAST_USER"), "/L/A/S/T_/U/S/E/R");
  EXPECT_EQ(encodePrefsName("já"), "já");
}

}  // namespace
}  // namespace vxo::state
