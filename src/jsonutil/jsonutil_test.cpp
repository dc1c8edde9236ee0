#include "jsonutil/jsonutil.h"

#include <gtest/gtest.h>

#include "jsonutil/strict.h"

#include <climits>

namespace vxo::jsonutil {
namespace {

TEST(JsonUtil, FirstValueCaseInsensitiveKeysAndNulls) {
  // Has text after the first value, keys in other letter cases, a null and "name2", which must not
  // be taken for "name".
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

  // Both members match "KEY" when case is ignored, so this shows that the exact spelling wins.
  auto exact = ParseFirst(R"({"key":"lower","KEY":"upper"})");
  std::string key;
  ASSERT_TRUE(ReadString(*exact, "KEY", key, ""));
  EXPECT_EQ(key, "upper");
}

// The reader's error quotes the token it stopped in: an endless one is cut.
TEST(JsonUtil, SyntaxErrorsQuoteAFewHundredBytes) {
  const std::string open = "{\"a\":\"" + std::string(1 << 20, 'x');  // a string without its end
  const std::string bad = std::string("{\"a\":\"") + std::string(1 << 20, 'x') + "\x01\"}";
  for (const std::string& text : {open, bad}) {
    for (auto parsed : {ParseFirst(text), ParseStrict(text)}) {
      ASSERT_FALSE(parsed);
      const std::string& m = parsed.error().Message();
      EXPECT_TRUE(m.starts_with("parse error at line 1, column ")) << m;
      EXPECT_LT(m.size(), 400u) << m.substr(0, 100);
      EXPECT_TRUE(m.ends_with(" bytes in all]")) << m;
    }
  }
}

TEST(JsonUtil, Errors) {
  EXPECT_FALSE(ParseFirst(""));
  EXPECT_FALSE(ParseFirst("{\"a\":"));
  // Null is a complete JSON value, unlike the empty text and the cut-off object above.
  EXPECT_TRUE(ParseFirst("null"));

  // "big" is 2^64 - 1, which fits an unsigned 64-bit number but not int64_t.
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
  int i = 7;
  double f = 0;
  EXPECT_EQ(ReadInt(*doc, "f", i, "x").error().Message(), "json: cannot unmarshal number into field x.f of type int");
  EXPECT_FALSE(ReadInt(*doc, "big", i, "x"));
  // One above INT_MAX, and on the next line one below INT_MIN. Both fit int64_t, so it is the
  // range check in ReadInt that refuses them.
  EXPECT_FALSE(ReadInt(*ParseFirst(R"({"i":2147483648})"), "i", i, "x"));
  EXPECT_FALSE(ReadInt(*ParseFirst(R"({"i":-2147483649})"), "i", i, "x"));
  // Still the starting value after four failed reads.
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(ReadInt(*ParseFirst(R"({"i":-2147483648})"), "i", i, "x"));
  EXPECT_EQ(i, INT_MIN);
  EXPECT_EQ(ReadFloat64(*doc, "n", f, "x").error().Message(),
            "json: cannot unmarshal string into field x.n of type float64");
  ASSERT_TRUE(ReadFloat64(*doc, "f", f, "x"));
  EXPECT_EQ(f, 1.5);
  ASSERT_TRUE(ReadFloat64(*doc, "s", f, "x"));  // whole numbers are numbers too
  EXPECT_EQ(f, 1.0);
  EXPECT_FALSE(ReadList(*doc, "l", "x", [](const Json&) -> Result<void> { return {}; }));
  EXPECT_FALSE(ExpectObject(Json::array(), "manifest"));
  // A default-constructed Json is null, which passes as an empty object.
  EXPECT_TRUE(ExpectObject(Json(), "manifest"));
}

}  // namespace
}  // namespace vxo::jsonutil
