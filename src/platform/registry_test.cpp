// The registry's rules as both systems keep them: on Linux in the database, on Windows
// in the registry itself (a key of the test's own that stands in for the user's hive).
#include "platform/registry.h"

#include <optional>

#include <gtest/gtest.h>

#include "support/temp_registry.h"

namespace vxo::platform::registry {
namespace {

constexpr std::string_view kLauncher = "Software\\VXOstrel\\Launcher";

// Opens a key or ends the run, so that a test can use the Key without checking it. `create`
// defaults to true, so even a key opened with Access::Query is made when it is missing; a test
// that wants a miss must pass false or call Key::Open itself.
Key mustOpen(const std::string& db, std::string_view path, Access access, bool create = true) {
  auto key = Key::Open(db, path, access, create);
  if (!key) {
    // An ASSERT cannot be used here because it returns without a value. The failure is recorded
    // first, then the program aborts, since there is no Key to hand back.
    ADD_FAILURE() << key.error().Message();
    std::abort();
  }
  return std::move(*key);
}

TEST(Registry, MissingKeysAndValuesAreNotFound) {
  testing::TempRegistry db;
  // Nothing has created the path yet and `create` is false, so the open must miss. Once mustOpen
  // has made the parent, the second open misses only its last part, "Live".
  auto noKeyYet = Key::Open(db, kLauncher, Access::Query, false);
  ASSERT_FALSE(noKeyYet);
  EXPECT_TRUE(Is(noKeyYet.error(), kNotFound)) << noKeyYet.error().Message();

  Key key = mustOpen(db, kLauncher, Access::Query);
  auto noKey = Key::Open(db, std::string(kLauncher) + "\\Live", Access::Query, false);
  ASSERT_FALSE(noKey);
  EXPECT_TRUE(Is(noKey.error(), kNotFound)) << noKey.error().Message();
  EXPECT_EQ(noKey.error().Message(), "registry: key Software\\VXOstrel\\Launcher\\Live: " + kNotFound.Message());

  // The braces copy each error into the list, so the errors outlive the temporary results they
  // come from.
  for (auto err : {key.Get("Nothing").error(), key.GetText("Nothing").error(), key.GetInteger("Nothing").error(),
                   key.GetBinary("Nothing").error()}) {
    EXPECT_TRUE(Is(err, kNotFound)) << err.Message();
    EXPECT_NE(err.Message().find("\"Nothing\""), std::string::npos) << err.Message();
  }
}

TEST(Registry, TypedReadsFollowTheRegistryTypeRules) {
  testing::TempRegistry db;
  {
    Key w = mustOpen(db, kLauncher, Access::Set);
    ASSERT_TRUE(w.SetText("Sz", "Игрок 1"));
    ASSERT_TRUE(w.Set("Expand", {Type::EXPAND_SZ, "%HOME%\\game"}));
    ASSERT_TRUE(w.SetDword("Dword", 0xDEADBEEF));
    ASSERT_TRUE(w.SetQword("Qword", 0x0102030405060708));
    // The length is given because the first byte is NUL: built from the bare literal, the string
    // would be empty.
    ASSERT_TRUE(w.SetBinary("Binary", std::string("\0\x01\xff", 3)));
    ASSERT_TRUE(w.SetBinary("Empty", ""));
    // Set stores the bytes it is given under the type it is given, without comparing the two. The
    // wrong length, 3 bytes here and 9 for the QWORD below, only shows when GetInteger reads the
    // value.
    ASSERT_TRUE(w.Set("ShortDword", {Type::DWORD, "abc"}));
    ASSERT_TRUE(w.Set("LongQword", {Type::QWORD, "123456789"}));
    ASSERT_TRUE(w.SetText("Changed", "text first"));
    ASSERT_TRUE(w.SetQword("Changed", 7));  // a new type replaces the old value
  }
  Key r = mustOpen(db, kLauncher, Access::Query);

  // Integers are stored with the lowest byte first on both systems, so 0xDEADBEEF becomes EF BE AD
  // DE.
  EXPECT_EQ(r.Get("Dword")->data, "\xEF\xBE\xAD\xDE");
  EXPECT_EQ(r.Get("Qword")->data, "\x08\x07\x06\x05\x04\x03\x02\x01");
  EXPECT_EQ(r.Get("Changed")->type, Type::QWORD);

  // What each typed getter must give for one value; an empty optional means that getter must fail.
  // "Empty" expects a present but zero-length binary, which is not the same as a failure.
  struct Case {
    std::string name;
    std::optional<std::string> text;
    std::optional<uint64_t> integer;
    std::optional<std::string> binary;
  };
  const Case cases[] = {
      {"Sz", "Игрок 1", {}, {}},
      {"Expand", "%HOME%\\game", {}, {}},  // never expanded
      {"Dword", {}, 0xDEADBEEF, {}},
      {"Qword", {}, 0x0102030405060708, {}},
      {"Binary", {}, {}, std::string("\0\x01\xff", 3)},
      {"Empty", {}, {}, ""},
      {"ShortDword", {}, {}, {}},
      {"LongQword", {}, {}, {}},
      {"Changed", {}, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = r.GetText(c.name);
    auto integer = r.GetInteger(c.name);
    auto binary = r.GetBinary(c.name);
    // Turning the result into an optional lets one comparison check both whether the read
    // succeeded and what it gave.
    EXPECT_EQ(text ? std::optional(*text) : std::nullopt, c.text);
    EXPECT_EQ(integer ? std::optional(*integer) : std::nullopt, c.integer);
    EXPECT_EQ(binary ? std::optional(*binary) : std::nullopt, c.binary);
    // A value of the wrong type is a failure of its own, not a missing value.
    for (const Error* err : {text ? nullptr : &text.error(), integer ? nullptr : &integer.error(),
                             binary ? nullptr : &binary.error()}) {
      if (err) {
        EXPECT_FALSE(Is(*err, kNotFound)) << err->Message();
      }
    }
  }
  // 4 is the registry's own number for a DWORD (REG_DWORD).
  EXPECT_EQ(r.GetText("Dword").error().Message(), "registry: value \"Dword\" in " + std::string(kLauncher) +
                                                      " has type 4, not text");
  EXPECT_EQ(r.GetInteger("ShortDword").error().Message(),
            "registry: value \"ShortDword\" in " + std::string(kLauncher) + " holds 3 bytes, not 4");
}

TEST(Registry, KeyAndValueNamesIgnoreCase) {
  testing::TempRegistry db;
  {
    Key w = mustOpen(db, "Software\\VXOstrel\\Ключ", Access::Set);
    ASSERT_TRUE(w.SetText("Language", "en"));
    ASSERT_TRUE(w.SetText("LANGUAGE", "ru"));  // the same value
    ASSERT_TRUE(w.SetText("Имя", "a"));
  }
  // With `create` false, a lookup that minded case would fail here instead of quietly making a
  // second key. The Cyrillic part shows that folding goes beyond ASCII.
  Key r = mustOpen(db, "SOFTWARE\\vxostrel\\кЛЮЧ", Access::Query, false);
  EXPECT_EQ(r.GetText("language").value_or("?"), "ru");
  EXPECT_EQ(r.GetText("иМЯ").value_or("?"), "a");
  // Only the longer path was ever opened for creation, so its parents must exist as keys too.
  EXPECT_TRUE(Key::Open(db, "software", Access::Query, false));
  // One letter longer than the stored name: a matching prefix is not enough.
  EXPECT_FALSE(Key::Open(db, "Software\\VXOstrel\\Ключи", Access::Query, false));
}

TEST(Registry, AccessIsCheckedAndPathsAreValidated) {
  testing::TempRegistry db;
  // Two handles on one key: the access belongs to the handle, not to the key, and Set does not
  // include reading.
  Key query = mustOpen(db, kLauncher, Access::Query);
  Key set = mustOpen(db, kLauncher, Access::Set);
  ASSERT_TRUE(set.SetDword("VcredistInstalled", 1));
  auto write = query.SetDword("VcredistInstalled", 0);
  auto read = set.GetInteger("VcredistInstalled");
  ASSERT_FALSE(write);
  ASSERT_FALSE(read);
  EXPECT_TRUE(Is(write.error(), kAccessDenied)) << write.error().Message();
  EXPECT_TRUE(Is(read.error(), kAccessDenied)) << read.error().Message();
  // The refused write left the 1 in place. The fallback 9 keeps a failed read from passing for the
  // expected value.
  EXPECT_EQ(query.GetInteger("VcredistInstalled").value_or(9), 1u);

  // An empty path, then a separator in front, at the end and doubled. Creation is allowed, so only
  // the form of the path can be the reason to fail, and that must not look like a missing key.
  for (std::string_view bad : {"", "\\Software", "Software\\", "Software\\\\VXOstrel"}) {
    auto key = Key::Open(db, bad, Access::Set, true);
    ASSERT_FALSE(key) << bad;
    EXPECT_FALSE(Is(key.error(), kNotFound)) << key.error().Message();
  }
}

}  // namespace
}  // namespace vxo::platform::registry
