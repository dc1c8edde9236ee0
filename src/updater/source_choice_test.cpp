/*
 * Checks the order of sources against a table of published lists and preferences, comparing the
 * joined URLs with an expected string, then checks the parsing of the preference's text.
 */
#include "updater/source_choice.h"

#include <gtest/gtest.h>

namespace vxo::updater {
namespace {

// The order sources are tried in: the preferred kind first, then zstd, xz, plain; the
// published order within a kind (an unknown type counts as plain).
TEST(SourceChoice, PreferredKindFirstThenZstdXzPlain) {
  using manifest::SourceKindOf;
  // The spellings differ in case on purpose: the expected orders hold only if "XZ" and "Zstd" give
  // the same kinds as lower case would.
  const manifest::Source plain{.URL = "p", .Size = 0, .Kind = SourceKindOf("")},
      plain2{.URL = "p2", .Size = 0, .Kind = SourceKindOf("raw")}, xz{.URL = "x", .Size = 0, .Kind = SourceKindOf("XZ")},
      zstd{.URL = "z", .Size = 0, .Kind = SourceKindOf("zstd")}, zstd2{.URL = "z2", .Size = 0, .Kind = SourceKindOf("Zstd")};
  struct Case {
    std::vector<manifest::Source> published;
    Compression preferred;
    std::string order;
  };
  // In the fourth case plain is preferred and ranks 0, zstd 1 and xz 2, hence "p z x".
  const Case cases[] = {
      {{xz, plain, zstd}, Compression::Zstd, "z x p"},
      {{plain, zstd, xz, zstd2, plain2}, Compression::Zstd, "z z2 x p p2"},
      {{xz, plain, zstd}, Compression::XZ, "x z p"},
      {{xz, plain, zstd}, Compression::None, "p z x"},
      {{plain, xz}, Compression::Zstd, "x p"},
      {{plain, xz}, Compression::None, "p x"},
      {{plain}, Compression::Zstd, "p"},
      {{plain}, Compression::XZ, "p"},
      {{}, Compression::Zstd, ""},
  };
  for (const Case& c : cases) {
    manifest::File f{.Path = "a", .Size = 1, .Hashes = {}, .Sources = c.published};
    std::string order;
    // The space goes in only after a first URL, so a file without sources gives "".
    for (const manifest::Source* s : SourcesInOrder(f, c.preferred)) order += (order.empty() ? "" : " ") + s->URL;
    EXPECT_EQ(order, c.order) << static_cast<int>(c.preferred);
  }
  EXPECT_EQ(ParseCompression("ZSTD"), Compression::Zstd);
  EXPECT_EQ(ParseCompression("xz"), Compression::XZ);
  EXPECT_EQ(ParseCompression("None"), Compression::None);
  // An unknown name gives no value, not a default kind.
  EXPECT_EQ(ParseCompression("gzip"), std::nullopt);
}

}  // namespace
}  // namespace vxo::updater
