#include <gtest/gtest.h>

#include "manifest/manifest.h"

namespace vxo::manifest {
namespace {

TEST(ResolveReference, Cases) {
  const std::string manifest = "https://h.invalid:8443/game/manifest.json";
  const std::string list = "https://h.invalid/game/7/files_list.json?rev=2";
  struct Case {
    std::string base, ref, want;
  };
  const Case cases[] = {
      // The document's own name gives way to the reference.
      {manifest, "7/files_list.json", "https://h.invalid:8443/game/7/files_list.json"},
      {manifest, "./7/files_list.json", "https://h.invalid:8443/game/7/files_list.json"},
      {list, "files/System/VX.ini", "https://h.invalid/game/7/files/System/VX.ini"},
      {list, "files/Data/big.pak.xz", "https://h.invalid/game/7/files/Data/big.pak.xz"},
      // Dot segments, also more ".." than the path has (dropped at the root).
      {list, "../8/files_list.json", "https://h.invalid/game/8/files_list.json"},
      {list, "files/a/../b/./c", "https://h.invalid/game/7/files/b/c"},
      {list, "../../../../x", "https://h.invalid/x"},
      {list, "files/..", "https://h.invalid/game/7/"},
      // An absolute path replaces the base's whole path.
      {manifest, "/game/7/files_list.json", "https://h.invalid:8443/game/7/files_list.json"},
      {list, "/a/./b/../c", "https://h.invalid/a/c"},
      // The base's query is not inherited; the reference's own is kept.
      {list, "files/a", "https://h.invalid/game/7/files/a"},
      {list, "files/a?x=1&y=%2F", "https://h.invalid/game/7/files/a?x=1&y=%2F"},
      {list, "?rev=3", "https://h.invalid/game/7/files_list.json?rev=3"},
      {manifest, "7/f.json#part", "https://h.invalid:8443/game/7/f.json#part"},
      // Percent-escapes are kept as written, an escaped dot is no dot segment.
      {list, "files/Data/a%20b%25c.pak", "https://h.invalid/game/7/files/Data/a%20b%25c.pak"},
      {list, "files/%2E%2E/x", "https://h.invalid/game/7/files/%2E%2E/x"},
      // A base without a path.
      {"https://h.invalid", "a.json", "https://h.invalid/a.json"},
      // A reference with a scheme is taken as it is, whatever the case and the scheme.
      {list, "https://cdn.invalid/a/../b", "https://cdn.invalid/a/../b"},
      {list, "HTTPS://cdn.invalid/x", "HTTPS://cdn.invalid/x"},
      {list, "http://cdn.invalid/x", "http://cdn.invalid/x"},
      {list, "ftp:x", "ftp:x"},
      // A network-path reference keeps the base's scheme: from an HTTPS document it
      // stays HTTPS; from a plain one (never fetched) it would be plain.
      {list, "//mirror.invalid/7/files/a", "https://mirror.invalid/7/files/a"},
      {"http://h.invalid/m.json", "//mirror.invalid/x", "http://mirror.invalid/x"},
      // A missing address stays missing, never the document's own.
      {list, "", ""},
  };
  for (const Case& c : cases) {
    auto got = ResolveReference(c.base, c.ref);
    ASSERT_TRUE(got) << c.ref << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.base << " + " << c.ref;
  }

  for (const char* base : {"", "manifest.json", "/game/manifest.json", "https:relative"}) {
    auto bad = ResolveReference(base, "7/files_list.json");
    ASSERT_FALSE(bad) << base;
    EXPECT_EQ(bad.error().Message(), std::string("cannot resolve \"7/files_list.json\" against \"") + base +
                                         "\", which is not an absolute URL");
  }
}

// The parsers resolve against the document's address before the HTTPS rule, so a
// relative address is as safe as an absolute one, and without an address nothing is
// resolved.
TEST(ResolveReference, InTheParsedDocuments) {
  const std::string kHash(128, 'A');
  const std::string manifestDoc =
      R"({"version_list": [{"type": "en", "versions": [{"version": "7", "url": "7/files_list.json"}]}]})";
  auto m = ParseManifest(manifestDoc, "https://h.invalid/game/manifest.json");
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(m->Entries[0].Versions[0].URL, "https://h.invalid/game/7/files_list.json");
  auto unresolved = ParseManifest(manifestDoc);
  ASSERT_FALSE(unresolved);
  EXPECT_EQ(unresolved.error().Message(),
            "manifest: entry \"en\" version \"7\": URL \"7/files_list.json\" is not HTTPS; the launcher only downloads "
            "over HTTPS");

  auto listDoc = [&](const std::string& url) {
    return R"({"files_list": [{"path": "System\\VX.ini", "size": 1, "hash": [{"type": "SHA-512", "value": ")" +
           kHash + R"("}], "sources": [{"url": ")" + url + R"(", "type": "xz"}, {"url": "https://o.invalid/a"}]}]})";
  };
  auto list = ParseFileList(listDoc("files/System/VX.ini.xz"), "https://h.invalid/game/7/files_list.json");
  ASSERT_TRUE(list) << list.error().Message();
  ASSERT_EQ(list->Files[0].Sources.size(), 2u);
  EXPECT_EQ(list->Files[0].Sources[0].URL, "https://h.invalid/game/7/files/System/VX.ini.xz");
  EXPECT_EQ(list->Files[0].Sources[1].URL, "https://o.invalid/a");

  // What resolves to plain HTTP is refused by the HTTPS rule, with the resolved address.
  struct Bad {
    std::string url, base, want;
  };
  const Bad bad[] = {
      {"//mirror.invalid/a", "http://h.invalid/7/files_list.json",
       "file list: \"System/VX.ini\": URL \"http://mirror.invalid/a\" is not HTTPS; the launcher only downloads over "
       "HTTPS"},
      {"http://h.invalid/a", "https://h.invalid/7/files_list.json",
       "file list: \"System/VX.ini\": URL \"http://h.invalid/a\" is not HTTPS; the launcher only downloads over HTTPS"},
      {"", "https://h.invalid/7/files_list.json", "file list: \"System/VX.ini\": missing URL"},
  };
  for (const Bad& b : bad) {
    auto refused = ParseFileList(listDoc(b.url), b.base);
    ASSERT_FALSE(refused) << b.url;
    EXPECT_EQ(refused.error().Message(), b.want);
  }
}

}  // namespace
}  // namespace vxo::manifest
