#include "jsonutil/jsonutil.h"

#include <gtest/gtest.h>

namespace vxo::jsonutil {
namespace {

TEST(JsonUtil, FirstValueCaseInsensitiveKeysAndNulls) {
  auto doc = ParseFirst(R"({"Name":"a","SIZE":7,"flag":null,"name2":"x"} trailing {"ignored": 1})");
  ASSERT_TRUE(doc) << doc.error().Message();
  std::string name = "unset", missing = "unset";
  int64_t size = 0;
  bool flag = true;
  ASSERT_TRUE(ReadString(*doc, "name", name, "doc"));
  ASSERT_TRUE(ReadString(*doc, "missing", missing, "doc"));
  ASSERT_TRUE(ReadInt64(*doc, "size", size, "doc"));
  ASSERT_TRUE(ReadBool(*doc, "flag", flag, "doc"));
  EXPECT_EQ(name, "a");
  EXPECT_EQ(missing, "unset");
  EXPECT_EQ(size, 7);
  EXPECT_TRUE(flag);  // null leaves the field as it was

  auto exact = ParseFirst(R"({"key":"lower","KEY":"upper"})");
  std::string key;
  ASSERT_TRUE(ReadString(*exact, "KEY", key, ""));
  EXPECT_EQ(key, "upper");
}

TEST(JsonUtil, Errors) {
  EXPECT_FALSE(ParseFirst(""));
  EXPECT_FALSE(ParseFirst("{\"a\":"));
  EXPECT_TRUE(ParseFirst("null"));

  auto doc = ParseFirst(R"({"s":1,"n":"1","f":1.5,"big":18446744073709551615,"b":"true","l":{}})");
  ASSERT_TRUE(doc);
  std::string s;
  int64_t n = 0;
  bool b = false;
  EXPECT_EQ(ReadString(*doc, "s", s, "files_list").error().Message(),
            "json: cannot unmarshal number into field files_list.s of type string");
  EXPECT_FALSE(ReadInt64(*doc, "n", n, "x"));
  EXPECT_FALSE(ReadInt64(*doc, "f", n, "x"));
  EXPECT_FALSE(ReadInt64(*doc, "big", n, "x"));
  EXPECT_FALSE(ReadBool(*doc, "b", b, "x"));
  EXPECT_FALSE(ReadList(*doc, "l", "x", [](const Json&) -> Result<void> { return {}; }));
  EXPECT_FALSE(ExpectObject(Json::array(), "manifest"));
  EXPECT_TRUE(ExpectObject(Json(), "manifest"));
}

}  // namespace
}  // namespace vxo::jsonutil
