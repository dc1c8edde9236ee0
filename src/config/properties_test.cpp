/*
 * Pins down both input grammars with tables of input and expected result. Whole maps are compared,
 * so an extra or missing key fails a case as well as a wrong value. Separate tests cover line
 * length and the exact error messages for arguments.
 */
#include "config/properties.h"

#include <sstream>

#include <gtest/gtest.h>

namespace vxo::config {
namespace {

TEST(ParseProperties, Grammar) {
  struct Case {
    std::string name, input;
    Properties want;
  };
  // The inputs are C++ literals, so "\\" is one backslash to the parser and "\n" a real line feed.
  // Each name is printed on failure to identify the case.
  const Case cases[] = {
      {"separators", "k1 = v\nk2:v\nk3 v\nk4=v\nk5\t \f: v\n",
       {{"k1", "v"}, {"k2", "v"}, {"k3", "v"}, {"k4", "v"}, {"k5", "v"}}},
      {"key only", "alone\n   \n", {{"alone", ""}}},
      {"value keeps trailing blanks and inner separators", "k = a = b: c  \n", {{"k", "a = b: c  "}}},
      {"key trailing blanks go after unescaping", "a\\ b\\  = v\n", {{"a b", "v"}}},
      {"escaped separators stay in the key", "a\\=b\\:c = v\n", {{"a=b:c", "v"}}},
      {"comments", "# c\n  ! c\nk=v # not a comment\n", {{"k", "v # not a comment"}}},
      {"CRLF and no final line feed", "a=1\r\nb=2", {{"a", "1"}, {"b", "2"}}},
      {"later entries win", "k=1\nk=2\n", {{"k", "2"}}},
      {"empty key dropped", "=v\n:w\n", {}},
      {"escapes", "k=\\t\\n\\r\\f\\q\\\\\n", {{"k", "\t\n\r\fq\\"}}},
      {"unicode escape", "k=caf\\u00E9\n", {{"k", "café"}}},
      {"surrogate pair", "k=\\uD83D\\ude00\n", {{"k", "😀"}}},
      {"lone surrogates", "k=\\uD800x\\uDC00\\uD800\\u0041\n", {{"k", "\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD" "A"}}},
      {"short unicode escape", "k=\\u12x\\u\n", {{"k", "u12xu"}}},
      {"trailing backslash of the text", "k=a\\\\\\\\\n", {{"k", "a\\\\"}}},
      {"continuation drops leading blanks", "k=a\\\n    b\n", {{"k", "ab"}}},
      {"comment-like text after a continuation is value", "k=a\\\n# b\n", {{"k", "a# b"}}},
      {"even backslashes do not continue", "k=a\\\\\nj=b\n", {{"k", "a\\"}, {"j", "b"}}},
      {"continuation across several lines", "k=a\\\n b\\\n c\n", {{"k", "abc"}}},
      {"empty line ends a continuation", "k=a\\\n\nj=b\n", {{"k", "a"}, {"j", "b"}}},
      {"input ends inside a continuation", "k=a\\\n b\\", {{"k", "ab"}}},
      {"continued key", "ke\\\n  y=v\n", {{"key", "v"}}},
  };
  for (const auto& c : cases) {
    auto got = ParseProperties(c.input);
    // ASSERT, because the next line dereferences the result. One failed parse therefore ends the
    // whole table.
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(ParseProperties, LongLines) {
  // 1 MiB is far larger than the reader's 64 KiB chunk, so the line is assembled over many reads.
  // The short entry after it shows that the offsets are still right.
  std::string big(1u << 20, 'x');
  auto ok = ParseProperties("k=" + big + "\nj=1\n");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->at("k").size(), big.size());
  EXPECT_EQ(ok->at("j"), "1");

  // With "k=" the line is 16 MiB + 2 bytes, just over the limit. This case also goes through the
  // stream overload directly.
  std::string tooLong = "k=" + std::string(16u << 20, 'x') + "\n";
  std::istringstream in(tooLong);
  auto err = ParseProperties(in);
  ASSERT_FALSE(err);
  EXPECT_NE(err.error().Message().find("longer than"), std::string::npos);
}

TEST(ParseArgs, Grammar) {
  // Keys and values stay untrimmed, and an empty key is kept, though the file format drops it.
  // "--Headless" comes after "--Headless=1", so "true" wins.
  auto props = ParseArgs(std::vector<std::string>{"--FullCheck", "--fullcheck=false", "--Title=a=b", "--Empty=",
                                                  "--Headless=1", "--Headless", "--=v", "-- spaced = x "});
  ASSERT_TRUE(props) << props.error().Message();
  EXPECT_EQ(*props, (Properties{{"FullCheck", "true"},
                                {"fullcheck", "false"},
                                {"Title", "a=b"},
                                {"Empty", ""},
                                {"Headless", "true"},
                                {"", "v"},
                                {" spaced ", " x "}}));
}

TEST(ParseArgs, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // The valid "--ok" doesn't rescue the first case: one bad argument fails the whole call. In the
  // third case the tab shows as "\t" because the message quotes the argument.
  const Case cases[] = {
      {{"--ok", "-FullCheck"}, "config: argument \"-FullCheck\" must start with --"},
      {{"FullCheck"}, "config: argument \"FullCheck\" must start with --"},
      {{"tab\there"}, "config: argument \"tab\\there\" must start with --"},
      {{""}, "config: argument \"\" must start with --"},
      {{"--"}, "config: empty argument"},
  };
  for (const auto& c : cases) {
    auto got = ParseArgs(c.args);
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error().Message(), c.want);
  }
}

}  // namespace
}  // namespace vxo::config
