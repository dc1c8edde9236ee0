#include "quicklogin/quicklogin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/native_path.h"
#include "quicklogin/sealed.h"
#include "state/state.h"
#include "support/temp_dir.h"
#include "support/temp_registry.h"

namespace vxo::quicklogin {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Keys kept in memory, with failures on demand.
struct MemoryKeys : KeyStore {
  // Empty means nothing stored: Store::Open finds 0 bytes instead of 32, draws a new key and hands
  // it to SaveKey.
  std::string key;
  bool refuseLoad = false, refuseSave = false;
  int saves = 0;
  Result<std::string> LoadKey() override {
    if (refuseLoad) return Fail(Error("damaged key"));
    return key;
  }
  Result<void> SaveKey(std::string_view k) override {
    ++saves;
    if (refuseSave) return Fail(Error("the store refused"));
    key = k;
    return {};
  }
};

// Slots 0 and 3 are filled with gaps between and after, so a list that loses its positions
// compares unequal; the second profile takes non-ASCII text through the JSON and the seal.
List sample() {
  List l;
  l[0] = Profile{"Main", "player_one", "secret-pass", "tank"};
  l[3] = Profile{"Ёлка", "игрок_второй", "пароль-длинный", "heal"};
  return l;
}

// Members are built in the order declared: dir must come before the paths made from it, and
// logPath before log.
struct Fixture : ::testing::Test {
  TempDir dir;
  std::string path = dir / "System/QuickLogin.dat";
  std::string logPath = dir / "launcher.log";
  logging::Logger log = logging::Logger::New(logPath, "", false);
  MemoryKeys keys;

  Fixture() { std::filesystem::create_directories(dir / "System"); }
  std::string logText() const { return ReadFile(logPath); }
};

TEST_F(Fixture, SavedProfilesReadBackAndEachSaveIsFresh) {
  auto [store, list] = Store::Open(path, keys, log);
  EXPECT_EQ(keys.key.size(), kKeySize);
  EXPECT_EQ(list, List{});
  EXPECT_TRUE(store.Persistent());
  ASSERT_TRUE(store.Save(sample()).has_value());
  std::string first = ReadFile(path);
#ifndef _WIN32  // Windows files have no mode: the client folder's security decides
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  EXPECT_EQ(first.substr(0, 5), std::string("VXQL\x01", 5));
  EXPECT_EQ(first.find("secret-pass"), std::string::npos);

  ASSERT_TRUE(store.Save(sample()).has_value());
  std::string second = ReadFile(path);
  EXPECT_NE(first, second);  // a fresh nonce every time
  for (const std::string& file : {first, second}) {
    auto plain = unseal(keys.key, file);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(decodeList(*plain).value_or(List{}), sample());
  }
  auto [again, read] = Store::Open(path, keys, log);
  EXPECT_EQ(read, sample());
  EXPECT_EQ(keys.saves, 1);  // the stored key was reused
  EXPECT_EQ(logText(), "");
}

TEST_F(Fixture, UnreadableFilesAreKeptUntilASave) {
  keys.key = std::string(kKeySize, 'k');
  List badIcon = sample();
  badIcon[2] = Profile{"Third", "account3", "password3", "wizard"};
  // Bytes 0 to 4 are the header, 5 to 16 the nonce, and the ciphertext starts at 17. Index 20
  // below is therefore the fourth ciphertext byte, caught by the tag check, while index 4 is the
  // version, refused by the header comparison before any decryption.
  std::string good = *seal(keys.key, encodeList(sample()));
  std::string tampered = good;
  tampered[20] ^= 1;
  std::string versionTwo = good;
  versionTwo[4] = 2;
  // The bad icon and the non-list are sealed with the right key, so unseal succeeds and decodeList
  // refuses them; the others fail in unseal. The 32-byte cut is one less than header, nonce and
  // tag together: 5 + 12 + 16 = 33.
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"sealed under another key", *seal(std::string(kKeySize, 'x'), encodeList(sample()))},
      {"an icon outside the five", *seal(keys.key, encodeList(badIcon))},
      {"shorter than 33 bytes", good.substr(0, 32)},
      {"another magic", "XXQL" + good.substr(4)},
      {"another version", versionTwo},
      {"a changed byte", tampered},
      {"not a list", *seal(keys.key, R"({"name":"x"})")},
  };
  for (const Case& c : cases) {
    WriteFile(path, c.file);
    auto [store, list] = Store::Open(path, keys, log);
    EXPECT_EQ(list, List{}) << c.what;
    EXPECT_EQ(ReadFile(path), c.file) << c.what << ": the file is kept as it was";
    ASSERT_TRUE(store.Save(sample()).has_value()) << c.what;
    EXPECT_EQ(Store::Open(path, keys, std::nullopt).second, sample()) << c.what << ": a save replaces it";
  }
  EXPECT_NE(logText().find("the Quick Login file cannot be read with this computer's key; it is kept until profiles "
                           "are saved"),
            std::string::npos);
  EXPECT_NE(logText().find("quicklogin: the file cannot be read with this key"), std::string::npos);
}

TEST_F(Fixture, KeyTrouble) {
  // A stored key that cannot be used is replaced; the old file stays until a save
  // replaces it.
  keys.key = std::string(kKeySize, 'k');
  const std::string old = *seal(keys.key, encodeList(sample()));
  WriteFile(path, old);
  keys.refuseLoad = true;
  // LoadKey fails but SaveKey works, so the store stays persistent under a new key; the old file's
  // tag does not verify under it and the list comes back empty.
  auto [replaced, list] = Store::Open(path, keys, log);
  EXPECT_EQ(list, List{});
  EXPECT_NE(keys.key, std::string(kKeySize, 'k'));
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_TRUE(replaced.Persistent());
  EXPECT_NE(logText().find("the stored Quick Login key cannot be used; creating a new one"), std::string::npos);

  // A key that cannot be kept: this run saves nothing, the next one starts empty.
  MemoryKeys refusing;
  // LoadKey returns an empty text here, so Open draws a key, SaveKey refuses it and persist_ turns
  // false. Save then reports success without touching the file.
  refusing.refuseSave = true;
  auto [unsaved, empty] = Store::Open(path, refusing, log);
  EXPECT_FALSE(unsaved.Persistent());
  EXPECT_TRUE(unsaved.Save(sample()).has_value());
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Store::Open(path, refusing, std::nullopt).second, List{});
  EXPECT_NE(logText().find("the Quick Login key could not be stored; profiles will last only until the launcher closes"),
            std::string::npos);
}

TEST_F(Fixture, FailedSaveKeepsThePreviousFile) {
  auto [store, list] = Store::Open(path, keys, log);
  ASSERT_TRUE(store.Save(sample()).has_value());
  std::string before = ReadFile(path);
  std::filesystem::create_directory(path + ".tmp");  // the temporary file cannot be written
  // The prefix checked below is the one Save puts on failures before Commit; a failed Commit would
  // read "replacing" instead.
  auto r = store.Save(List{});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Message().starts_with("quicklogin: writing " + path + ".tmp: ")) << r.error().Message();
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(Fixture, KeyProtectedForTheUserInTheLauncherState) {
#ifdef _WIN32
  testing::TempRegistry reg;
  state::State st = state::State::At(reg, reg.store() + "\\Software\\JavaSoft\\Prefs\\none");
#else
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  state::State st = state::State::At(dir / "registry.db", dir / "prefs.xml");
#endif
  RegistryKeys registry(st);
  auto [store, list] = Store::Open(path, registry, log);
  ASSERT_TRUE(store.Persistent());
  ASSERT_TRUE(store.Save(sample()).has_value());
  const std::string stored = st.QuickLoginKey();
  EXPECT_GT(stored.size(), kKeySize);  // stored protected, not as the key itself
  EXPECT_EQ(Store::Open(path, registry, log).second, sample());
  EXPECT_EQ(st.QuickLoginKey(), stored);  // opened again, not replaced

  // A protected key altered by one byte (its last, inside the seal's authentication)
  // cannot be opened: a new key replaces it and the slots start empty (the file stays
  // until profiles are saved).
  std::string altered = stored;
  altered.back() ^= 0x01;
  ASSERT_TRUE(st.SetQuickLoginKey(altered).has_value());
  auto [fresh, emptied] = Store::Open(path, registry, log);
  EXPECT_EQ(emptied, List{});
  EXPECT_TRUE(fresh.Persistent());
  EXPECT_NE(st.QuickLoginKey(), altered);
  EXPECT_TRUE(std::filesystem::exists(platform::FsPath(path)));
  EXPECT_NE(logText().find("the stored Quick Login key cannot be used; creating a new one"), std::string::npos);

  // Profiles deleted and saved read back so under the new key.
  List fewer = sample();
  fewer[0].reset();
  ASSERT_TRUE(fresh.Save(fewer).has_value());
  EXPECT_EQ(Store::Open(path, registry, log).second, fewer);

#ifndef _WIN32  // another Windows user cannot be shown in one process
  // Another user's secret (or another machine) cannot open the stored key.
  ::setenv("XDG_DATA_HOME", (dir / "other-user").c_str(), 1);
  auto [other, lost] = Store::Open(path, registry, log);
  EXPECT_EQ(lost, List{});
  EXPECT_TRUE(std::filesystem::exists(path));  // the first user's profiles are not thrown away
  ::unsetenv("XDG_DATA_HOME");
#endif
  EXPECT_EQ(logText().find("secret-pass"), std::string::npos);
}

}  // namespace
}  // namespace vxo::quicklogin
