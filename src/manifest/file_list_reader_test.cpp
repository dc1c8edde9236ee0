// The file list reader against the lenient JSON readers' rules: which member answers to a
// field, what null and escapes mean, and that malformed text reads as the general reader
// reports it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "jsonutil/jsonutil.h"
#include "manifest/manifest.h"

namespace vxo::manifest {
namespace {

const std::string kA = std::string(128, 'a'), kB = std::string(128, 'B');

// One file whose members are `members`, with a hash and a source unless they are given.
std::string listOf(const std::string& members) {
  std::string file = "{" + members;
  if (members.find("hash") == std::string::npos && members.find("HASH") == std::string::npos) {
    file += R"(, "hash": [{"type": "SHA-512", "value": ")" + kA + R"("}])";
  }
  if (members.find("sources") == std::string::npos) file += R"(, "sources": [{"url": "https://s/x"}])";
  return R"({"files_list": [)" + file + "}]}";
}

TEST(FileListReader, PicksMembersAsTheLenientReadersDo) {
  struct Case {
    const char* name;
    std::string doc;
    std::string path;
    int64_t size = 0;
  } cases[] = {
      {"an exact name over one in other letters, in either order", listOf(R"("Path": "b", "path": "a", "PATH": "c")"),
       "a"},
      {"the last of two exact names", listOf(R"("path": "b", "path": "a")"), "a"},
      {"else the first in byte order", listOf(R"("pAth": "b", "PAth": "a", "paTH": "c")"), "a"},
      {"the last of two equal names in other letters", listOf(R"("PATH": "b", "PATH": "a")"), "a"},
      {"an exact null over a value in other letters", listOf(R"("path": "a", "size": null, "SIZE": 5)"), "a", 0},
      {"escapes in names and values", listOf(R"("p\u0061th": "d\u00e9j\u00e0/\ud83d\ude00\/x\\y", "size": -0)"),
       "déjà/😀/x/y", 0},
      {"unknown members of any shape", listOf(R"("path": "a", "x": [[{"y": [1, 2.5e3, true, false, null]}]], "size": 7)"),
       "a", 7},
      {"a byte order mark in front, anything after the value",
       "\xEF\xBB\xBF" + listOf(R"("path": "a", "size": 9223372036854775807)") + "} not read", "a",
       9223372036854775807},
  };
  for (const Case& c : cases) {
    auto list = ParseFileList(c.doc);
    ASSERT_TRUE(list) << c.name << ": " << list.error().Message();
    ASSERT_EQ(list->Files.size(), 1u) << c.name;
    EXPECT_EQ(list->Files[0].Path, c.path) << c.name;
    EXPECT_EQ(list->Files[0].Size, c.size) << c.name;
  }
  // The hash and source lists follow the same rule; a later member replaces all of an
  // earlier one, and its errors with it.
  auto list = ParseFileList(R"({"FILES_LIST": 5, "files_list": [{"path": "a", "HASH": [{"type": "SHA-512", "value": "bad"}],
      "hash": [{"type": "MD5", "value": "x"}, {"TYPE": "SHA-512", "Value": ")" + kB + R"("}, null],
      "Extra_Sources": [{"url": "https://s/3", "type": "ZSTD"}, {"url": "https://s/4", "type": "br"}, {"url": "https://s/5"}],
      "sources": [{"url": "https://s/1", "type": "XZ", "size": 3}, {"url": "https://s/2", "type": "zip"}],
      "CHUNK_INDEX": 5, "chunk_index": {"url": "https://s/1.chunks", "size": 8,
                                       "hash": [{"type": "SHA-512", "value": "1"}, {"type": "sha-512", "value": ")" + kA + R"("}]}}],
      "type": "english", "Type": "russian"})");
  ASSERT_TRUE(list) << list.error().Message();
  const File& f = list->Files.at(0);
  EXPECT_EQ(list->Type, "english");
  EXPECT_EQ(f.Hashes.SHA512Count(), 1u);
  EXPECT_EQ(f.Hashes.OtherCount(), 2u);  // MD5 and a hash without a type
  EXPECT_TRUE(f.MatchesHash(std::string(128, 'b')));
  // Extra sources follow the file's own whichever came first; of them, a kind this
  // reader does not know is left out (a source without a type is a plain one).
  EXPECT_EQ(f.Sources, (std::vector<Source>{{"https://s/1", 3, SourceKind::XZ},
                                            {"https://s/2", 0, SourceKind::Plain},
                                            {"https://s/3", 0, SourceKind::Zstd},
                                            {"https://s/5", 0, SourceKind::Plain}}));
  // The chunk index keeps only SHA-512 values that are one.
  ASSERT_TRUE(f.ChunkIndex.has_value());
  EXPECT_EQ(f.ChunkIndex->Hashes.SHA512Count(), 1u);
  EXPECT_TRUE(f.ChunkIndex->MatchesHash(kA));
}

TEST(FileListReader, DecodingErrorsComeInTheOrderOfTheRecord) {
  struct Case {
    std::string doc;
    std::string want;
  } cases[] = {
      // The document's own members before any file's; a file's in member order.
      {R"({"files_list": [{"size": "1"}], "version": 3})",
       "file list: json: cannot unmarshal number into field version of type string"},
      {R"({"files_list": [{"sources": 1, "hash": 2, "size": "1", "path": []}]})",
       "file list: json: cannot unmarshal array into field files_list.path of type string"},
      {R"({"files_list": [{"path": "a", "sources": [{"url": 1}], "hash": [{"value": 1, "type": 2}]}]})",
       "file list: json: cannot unmarshal number into field files_list.hash.type of type string"},
      {R"({"files_list": [{"path": "a", "sources": [{"size": 1.0, "type": 1}]}]})",
       "file list: json: cannot unmarshal number into field files_list.sources.size of type int64"},
      {R"({"files_list": [{"path": "a", "sources": ["https://s"]}]})",
       "file list: json: cannot unmarshal string into field files_list.sources of type object"},
      {R"({"files_list": [{"path": "a", "size": 9223372036854775808}]})",
       "file list: json: cannot unmarshal number into field files_list.size of type int64"},
      {R"({"files_list": [{"path": "a", "chunk_index": {"url": 1}, "extra_sources": [{"type": 1}], "sources": [{}]}]})",
       "file list: json: cannot unmarshal number into field files_list.extra_sources.type of type string"},
      {R"({"files_list": [{"path": "a", "chunk_index": {"hash": [{"value": 1}], "size": "1"}}]})",
       "file list: json: cannot unmarshal string into field files_list.chunk_index.size of type int64"},
      {R"({"files_list": [{"path": "a", "chunk_index": {"hash": [{"type": "SHA-512"}, 7]}}]})",
       "file list: json: cannot unmarshal number into field files_list.chunk_index.hash of type object"},
      {R"({"files_list": [{"path": "a", "chunk_index": {"hash": [{"value": 1}]}}]})",
       "file list: json: cannot unmarshal number into field files_list.chunk_index.hash.value of type string"},
      {R"({"files_list": [{"path": "a", "hash": {}}]})",
       "file list: json: cannot unmarshal object into field files_list.hash of type list"},
      {R"({"files_list": [true]})", "file list: json: cannot unmarshal bool into field files_list of type object"},
      {R"({"files_list": "x"})", "file list: json: cannot unmarshal string into field files_list of type list"},
      {R"("files_list")", "file list: json: cannot unmarshal string into field file list of type object"},
      // Decoding errors before any check of the records; a later file's decoding error
      // before an earlier file's bad path.
      {R"({"files_list": [{"path": "../x"}, {"path": 1}]})",
       "file list: json: cannot unmarshal number into field files_list.path of type string"},
      // A malformed SHA-512 is reported where the checks reach its file.
      {R"({"files_list": [{"path": "b", "hash": [{"type": "SHA-512", "value": "12"}]}, {"path": "b"}]})",
       R"(file list: "b": SHA-512 value "12" is not 128 hexadecimal digits)"},
      {R"({"files_list": [{"path": "b", "size": -2, "hash": [{"type": "SHA-512", "value": "12"}]}]})",
       R"(file list: "b" has a negative size (-2))"},
  };
  for (const Case& c : cases) {
    auto parsed = ParseFileList(c.doc);
    ASSERT_FALSE(parsed) << c.doc;
    EXPECT_EQ(parsed.error().Message(), c.want) << c.doc;
  }
}

// Text that is not JSON is refused with the general reader's own message, wherever in the
// document it lies; what that reader takes, this one takes.
TEST(FileListReader, MalformedTextReadsAsTheGeneralReaderSaysIt) {
  const std::string good = listOf(R"("path": "a")");
  const std::string malformed[] = {
      "",
      "  ",
      R"({"files_list": [)",
      R"({"files_list": [{"path": "a",}]})",
      R"({"files_list": [{"path": "a" "size": 1}]})",
      R"({"files_list": [{"path": 'a'}]})",
      R"({"files_list": [{"path": "a\x"}]})",
      "{\"files_list\": [{\"path\": \"a\tb\"}]}",             // a raw control character
      "{\"files_list\": [{\"path\": \"a\xC0\xAF\"}]}",         // an overlong form
      "{\"files_list\": [{\"path\": \"\xED\xA0\x80\"}]}",      // a surrogate in UTF-8
      R"({"files_list": [{"path": "\ud800"}]})",              // a high surrogate alone
      R"({"files_list": [{"path": "\udc00"}]})",              // a low surrogate alone
      R"({"files_list": [{"size": 01}]})",
      R"({"files_list": [{"size": 1.}]})",
      R"({"files_list": [{"size": -}]})",
      R"({"files_list": [{"x": tru}]})",
      R"({"files_list": [{"x": [1 2]}]})",
      R"({"files_list": [{"x": {"a" 1}}]})",
      R"({"files_list": [], "x": [[[[[[[[[[]]]]]]]]]})",
      "\xEF\xBB{\"files_list\": []}",
      good.substr(0, good.size() - 1),
  };
  for (const std::string& doc : malformed) {
    auto parsed = ParseFileList(doc);
    ASSERT_FALSE(parsed) << doc;
    auto general = jsonutil::ParseFirst(doc);
    ASSERT_FALSE(general) << doc;
    EXPECT_EQ(parsed.error().Message(), "file list: " + general.error().Message()) << doc;
  }
  // Deep nesting in a member nobody reads is checked without recursion.
  const std::string deep = R"({"files_list": [], "x": )" + std::string(200000, '[') + std::string(200000, ']') + "}";
  EXPECT_TRUE(ParseFileList(deep));
  EXPECT_FALSE(ParseFileList(deep.substr(0, deep.size() - 2) + "}"));
}

// A caller that gives the document up as it is read: the reader never looks at the bytes
// it has given up (here overwritten), reads what the whole document gives, and still
// reports malformed text in the general reader's words, wherever it lies.
TEST(FileListReader, GivingTheReadBytesUpChangesNothing) {
  std::string files;
  for (int i = 0; i < 9000; ++i) {
    files += (i ? ",\n" : "") + std::string(R"({"path": "part/file)") + std::to_string(i) +
             R"(", "size": 7, "hash": [{"type": "SHA-512", "value": ")" + kA + R"("}], "sources": [{"url": "f)" +
             std::to_string(i) + R"("}]})";
  }
  auto giving = [](std::string doc) {
    size_t given = 0;
    int calls = 0;
    auto list = ParseFileList(doc, "https://s/7/files_list.json", [&](size_t n) {
      EXPECT_GT(n, given);
      EXPECT_LE(n, doc.size());
      std::fill(doc.begin() + static_cast<ptrdiff_t>(given), doc.begin() + static_cast<ptrdiff_t>(n), '\x01');
      given = n;
      ++calls;
    });
    return std::pair(std::move(list), calls);
  };
  const std::string good = R"({"files_list": [)" + files + R"(], "version": "7"})";
  ASSERT_GT(good.size(), 2u << 20);
  auto [list, calls] = giving(good);
  ASSERT_TRUE(list) << list.error().Message();
  EXPECT_GE(calls, 2);
  auto whole = ParseFileList(good, "https://s/7/files_list.json");
  ASSERT_TRUE(whole);
  EXPECT_EQ(list->Files, whole->Files);
  EXPECT_EQ(list->Version, "7");

  const std::string bad[] = {
      R"({"files_list": [)" + files + R"(, {"path": tru}]})",
      R"({"files_list": [)" + files + "]",
  };
  for (const std::string& doc : bad) {
    auto [parsed, badCalls] = giving(doc);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(badCalls, 0);
    EXPECT_EQ(parsed.error().Message(), "file list: " + jsonutil::ParseFirst(doc).error().Message());
  }
  // A decoding error or a failed check late in the list reads as without giving up.
  for (const std::string& tail : {std::string(R"(, {"path": 5})"), std::string(R"(, {"path": "part/file9"})")}) {
    const std::string doc = R"({"files_list": [)" + files + tail + "]}";
    EXPECT_EQ(giving(doc).first.error().Message(), ParseFileList(doc, "https://s/7/files_list.json").error().Message());
  }
}

}  // namespace
}  // namespace vxo::manifest
