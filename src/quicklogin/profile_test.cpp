#include "quicklogin/profile.h"

#include <gtest/gtest.h>

#include "quicklogin/profile_json.h"

namespace vxo::quicklogin {
namespace {

TEST(Profiles, InputRulesCountCharacters) {
  struct Case {
    std::string text;
    bool credential, name;
  } cases[] = {
      {"", false, false},
      {"abcde", false, true},
      {"abcdef", true, true},
      {std::string(15, 'a'), true, true},
      {"абвгдежзийклмно", true, true},  // 15 two-byte letters: 30 bytes
      {std::string(16, 'a'), false, true},
      {std::string(17, 'a'), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidCredential(c.text), c.credential) << c.text;
    EXPECT_EQ(ValidName(c.text), c.name) << c.text;
  }
  for (const char* icon : {"dmg", "heal", "tank", "trader", "buff"}) EXPECT_TRUE(Valid(icon));
  for (const char* icon : {"", "Tank", "wizard"}) EXPECT_FALSE(Valid(icon));
}

TEST(Profiles, ListDecoding) {
  EXPECT_EQ(encodeList(List{}), "[null,null,null,null,null]");
  List one;
  one[1] = Profile{"n", "a", "p", "buff"};
  EXPECT_EQ(encodeList(one), R"([null,{"name":"n","account":"a","password":"p","icon":"buff"},null,null,null])");
  EXPECT_EQ(decodeList(R"([null,{"name":"n","account":"a","password":"p","icon":"buff"}])").value_or(List{}), one);
  auto surplus = decodeList(R"([null,{"icon":"buff","name":"n","account":"a","password":"p"},null,null,null,7,"x"])");
  EXPECT_EQ(surplus.value_or(List{}), one);
  for (const char* bad : {"{}", "[1]", R"([{"icon":"buff","name":5}])", R"([{"name":"n"}])", "nonsense"}) {
    auto r = decodeList(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_TRUE(Is(r.error(), kUnreadable)) << bad;
  }
}

}  // namespace
}  // namespace vxo::quicklogin
