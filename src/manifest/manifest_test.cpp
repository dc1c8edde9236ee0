/*
 * Checks the manifest and file list readers through their public functions, mostly by parsing
 * small JSON texts and comparing the records or the error. Rejection tests are tables of a
 * document and its message, and the message is compared whole, so a change of wording in the
 * readers needs a change here. File list documents share two well-formed digests, kIni and kOther,
 * so that a case fails only for the fault it is about. Where the rules depend on the system, the
 * expected result is chosen by platform::kWindowsNames.
 */
#include "manifest/manifest.h"
#include "platform/file_names.h"

#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace vxo::manifest {
namespace {

// One document that holds the lenient readings together: member names and release values in mixed
// case, an unknown member, a null "versions" and text after the closing brace. The order of
// entries matters too: "english" is not selectable and "updater" is selectable but comes last, so
// the default entry has to be the Russian one.
const char* kManifest = R"({
  "Version_List": [
    {"type": "english", "selectable": false, "versions": [
      {"version": "4.0.3", "url": "https://u.invalid/en/403/files.json", "release": "LIVE"},
      {"version": "4.0.4", "URL": "HTTPS://u.invalid/en/404/files.json", "Release": "Test"},
      {"version": "4.0.2", "url": "https://u.invalid/en/402/files.json"}]},
    {"TYPE": "Russian", "Selectable": true, "selectable_name": "Русский", "unknown": [1, 2], "versions": null},
    {"type": "updater", "selectable": true, "versions": [
      {"version": "4.0.5", "url": "https://u.invalid/launcher/files.json", "release": "live"}]}
  ]} trailing text is never read)";

TEST(Manifest, ParsesAndLooksUp) {
  auto m = ParseManifest(kManifest);
  ASSERT_TRUE(m) << m.error().Message();
  ASSERT_EQ(m->Entries.size(), 3u);

  const Entry* en = m->FindEntry("English");
  ASSERT_NE(en, nullptr);
  // The lookup ignores case, but the record keeps the document's own spelling.
  EXPECT_EQ(en->Type, "english");
  EXPECT_EQ(en->Live()->Name, "4.0.3");
  EXPECT_EQ(en->Test()->Name, "4.0.4");
  EXPECT_EQ(en->Target(false)->Name, "4.0.3");
  EXPECT_EQ(en->Target(true)->Name, "4.0.4");
  // This version has no "release", so neither Live nor Test can return it; only its name leads to
  // it.
  EXPECT_EQ(en->FindVersion("4.0.2")->URL, "https://u.invalid/en/402/files.json");
  // Version names are compared byte for byte: a trailing space or a leading "V" makes another
  // name.
  EXPECT_EQ(en->FindVersion("4.0.4 "), nullptr);
  EXPECT_EQ(en->FindVersion("V4.0.4"), nullptr);

  const Entry* ru = m->DefaultEntry();
  ASSERT_NE(ru, nullptr);
  EXPECT_EQ(ru->Type, "Russian");
  EXPECT_EQ(ru->SelectableName, "Русский");
  // The null "versions" reads as an empty list, so Target finds no test version, falls back to the
  // live one and ends with nullptr.
  EXPECT_TRUE(ru->Versions.empty());
  EXPECT_EQ(ru->Target(true), nullptr);

  const Entry* updater = m->UpdaterEntry();
  ASSERT_NE(updater, nullptr);
  EXPECT_EQ(updater->Target(true)->Name, "4.0.5");  // no test version: the live one
  EXPECT_EQ(m->FindEntry("german"), nullptr);
}

// The table mixes two stages. Type errors come from decoding and carry a "json:" part with the
// field's path; the others come from Validate, which runs only once the whole document has been
// decoded.
TEST(Manifest, Rejections) {
  struct Case {
    const char* doc;
    const char* want;
  };
  // A bare null is taken as an object without members, so it gets as far as the check for entries,
  // while an array is refused as the wrong type. Positions count from 0: in the list of "a" and an
  // empty type, entry 1 is blamed, which also shows that entry "a" passes without having versions.
  const Case cases[] = {
      {"{}", "manifest: no entries"},
      {R"({"version_list": []})", "manifest: no entries"},
      {R"({"version_list": null})", "manifest: no entries"},
      {"null", "manifest: no entries"},
      {R"({"version_list": [{"versions": []}]})", "manifest: entry 0 has no type"},
      {R"({"version_list": [{"type": "a"}, {"type": ""}]})", "manifest: entry 1 has no type"},
      {R"({"version_list": [{"type": "en", "versions": [{"version": "1", "url": "https://x"}, {"url": "https://y"}]}]})",
       "manifest: entry \"en\" version 1 has no version string"},
      {R"({"version_list": [{"type": "en", "versions": [{"version": "1.0", "url": "http://x/f.json"}]}]})",
       "manifest: entry \"en\" version \"1.0\": URL \"http://x/f.json\" is not HTTPS; the launcher only downloads "
       "over HTTPS"},
      {R"({"version_list": [{"type": "en", "versions": [{"version": "1.0"}]}]})",
       "manifest: entry \"en\" version \"1.0\": missing URL"},
      {R"({"version_list": [{"type": 5}]})",
       "manifest: json: cannot unmarshal number into field version_list.type of type string"},
      {R"({"version_list": {}})", "manifest: json: cannot unmarshal object into field version_list of type list"},
      {"[]", "manifest: json: cannot unmarshal array into field manifest of type object"},
  };
  for (const auto& c : cases) {
    auto m = ParseManifest(c.doc);
    ASSERT_FALSE(m) << c.doc;
    EXPECT_EQ(m.error().Message(), c.want) << c.doc;
  }
  // Only the beginning is compared, since the rest of the message is the JSON parser's own
  // wording. The parser's error must also stay reachable as the cause after the prefix has been
  // put in front of it.
  auto truncated = ParseManifest(R"({"version_list": [)");
  ASSERT_FALSE(truncated);
  EXPECT_TRUE(truncated.error().Message().starts_with("manifest: parse error")) << truncated.error().Message();
  EXPECT_TRUE(truncated.error().Cause().has_value());
}

// SHA-512 digests as published: 128 hexadecimal digits, either case.
const std::string kIni = std::string(124, 'A') + "BCDE", kOther = std::string(128, '1');

// The literal is raw, so the doubled backslash reaches the JSON reader as an escape and decodes to
// a single one. The first and third files differ in path, size and digest; the second and third
// share a digest, which is allowed, because only paths must be unique.
const std::string kFileList = R"({"files_list": [
  {"path": "System\\VX.ini", "size": 12, "hash": [{"type": "sha-512", "value": ")" + kIni + R"("}],
   "sources": [{"url": "https://u.invalid/a.xz", "size": 5, "type": "XZ"}, {"url": "https://u.invalid/a"}]},
  {"Path": "data/./b//c.pak", "Size": 9007199254740993,
   "Hash": [{"type": "MD5", "value": "abcdef"}, {"type": "SHA-512", "value": ")" + kOther + R"("}],
   "Sources": [{"url": "https://u.invalid/c"}]},
  {"path": "System/Other.ini", "size": 13, "hash": [{"type": "SHA-512", "value": ")" + kOther + R"("}],
   "sources": [{"url": "https://u.invalid/a2"}]}]})";

// zstd sources live under "extra_sources", where readers before zstd do not look (they
// would take a zstd stream for the file itself); this reader appends them to the
// file's sources, skips a kind it does not know there, and reads "zstd" in "sources"
// too. A list without them reads as before.
TEST(FileList, ExtraSourcesHoldTheKindsOlderReadersWouldMisuse) {
  const std::string hash = R"("hash": [{"type": "SHA-512", "value": ")" + kIni + R"("}])";
  // Sums up each source as the last part of its address and its kind, in list order. A failed
  // parse becomes a single "error: ..." element, so that good and bad documents are compared in
  // the same way.
  auto types = [&](const std::string& sources) -> std::vector<std::string> {
    auto list = ParseFileList(R"({"files_list": [{"path": "a", "size": 12, )" + hash + ", " + sources + "}]}");
    if (!list) return {"error: " + list.error().Message()};
    std::vector<std::string> out;
    for (const Source& s : list->Files[0].Sources) {
      out.push_back(s.URL.substr(s.URL.rfind('/') + 1) + (s.IsZstd() ? " zstd" : s.IsXZ() ? " xz" : " plain"));
    }
    return out;
  };
  const std::string xzPlain = R"("sources": [{"url": "https://u.invalid/a.xz", "type": "xz"}, {"url": "https://u.invalid/a"}])";
  EXPECT_EQ(types(xzPlain), (std::vector<std::string>{"a.xz xz", "a plain"}));
  // The zstd source is appended after the two from "sources", so their order is kept, and the
  // brotli one vanishes without an error. The member name and the type are written in unusual case
  // to show that neither matters.
  EXPECT_EQ(types(xzPlain + R"(, "Extra_Sources": [{"url": "https://u.invalid/a.zst", "size": 7, "type": "ZSTD"},
                                                   {"url": "https://u.invalid/a.br", "type": "brotli"}])"),
            (std::vector<std::string>{"a.xz xz", "a plain", "a.zst zstd"}));
  // A file may have zstd sources alone; they count as its sources.
  EXPECT_EQ(types(R"("sources": [], "extra_sources": [{"url": "https://u.invalid/a.zst", "type": "zstd"}])"),
            (std::vector<std::string>{"a.zst zstd"}));
  EXPECT_EQ(types(R"("sources": [{"url": "https://u.invalid/a.zst", "type": "Zstd"}])"),
            (std::vector<std::string>{"a.zst zstd"}));
  // Extra sources go through the same HTTPS check as the others. The file has no "sources" member
  // at all here, and the complaint is about the address, not about a missing source.
  EXPECT_EQ(types(R"("extra_sources": [{"url": "http://u.invalid/a.zst", "type": "zstd"}])"),
            (std::vector<std::string>{"error: file list: \"a\": URL \"http://u.invalid/a.zst\" is not HTTPS; the "
                                      "launcher only downloads over HTTPS"}));
  // The most bytes a compressed source may send: its published size, or what
  // compression can add to the file.
  File f{.Path = "a", .Size = 6400, .Hashes = {}, .Sources = {}};
  // The published size is the limit for a compressed source even when it is far below the file's
  // 6400 bytes. Without one the limit is 6400 + 100 + 65536 = 72036 bytes. A plain stream is the
  // file itself, so its published 7 is ignored and the limit is 6400.
  EXPECT_EQ(f.MaxTransferred({.URL = "", .Size = 7, .Kind = SourceKind::Zstd}), 7);
  EXPECT_EQ(f.MaxTransferred({.URL = "", .Size = 0, .Kind = SourceKind::Zstd}), 6400 + 100 + 65536);
  EXPECT_EQ(f.MaxTransferred({.URL = "", .Size = 7, .Kind = SourceKind::Plain}), 6400);
}

TEST(FileList, ParsesNormalisesAndMatches) {
  auto list = ParseFileList(kFileList);
  ASSERT_TRUE(list) << list.error().Message();
  ASSERT_EQ(list->Files.size(), 3u);
  const File& ini = list->Files[0];
  // Paths are compared after validation, which has turned the backslash into "/".
  EXPECT_EQ(ini.Path, "System/VX.ini");
  EXPECT_TRUE(ini.Sources[0].IsXZ());
  // The second source names no type, and that means a plain stream.
  EXPECT_FALSE(ini.Sources[1].IsXZ());
  EXPECT_TRUE(ini.MatchesHash(kIni));
  // Digests are compared as bytes, so lower-case digits match the upper-case ones in the document.
  // With the first digit cut off, 127 remain; that is no digest and matches nothing.
  EXPECT_TRUE(ini.MatchesHash(std::string(124, 'a') + "bcde"));
  EXPECT_FALSE(ini.MatchesHash(kIni.substr(1)));

  const File& pak = list->Files[1];
  // Cleaning drops the "." segment and the doubled slash of "data/./b//c.pak".
  EXPECT_EQ(pak.Path, "data/b/c.pak");
  // This is 2^53 + 1, the first whole number a double cannot hold. A reader that went through
  // floating point would give a size one byte smaller.
  EXPECT_EQ(pak.Size, 9007199254740993);
  EXPECT_FALSE(pak.MatchesHash("ABCDEF"));  // only SHA-512 ever matches
  EXPECT_TRUE(pak.MatchesHash(kOther));

  // The keys are the normalised paths, so a lookup with "/" works whichever separator the document
  // used.
  auto index = list->ByPath();
  EXPECT_EQ(index.size(), 3u);
  EXPECT_EQ(index.at("System/Other.ini")->Size, 13);
}

// A digest of 64 equal bytes, for records built in code.
Digest digestOf(uint8_t byte) {
  Digest d;
  d.fill(byte);
  return d;
}

TEST(FileList, Same) {
  // Both records hold the same two digests in opposite order and have different sources; neither
  // difference counts for Same.
  File a{"x/y", 3, {digestOf(0xAA), digestOf(0xBB)}, {{"https://s/1", 0}}};
  File b{"x/y", 3, {digestOf(0xBB), digestOf(0xAA)}, {{"https://other", 0, SourceKind::XZ}}};
  EXPECT_TRUE(a.Same(b));
  File differentSize = b;
  differentSize.Size = 4;
  EXPECT_FALSE(a.Same(differentSize));
  File differentCase = b;
  differentCase.Path = "X/y";
  EXPECT_FALSE(a.Same(differentCase));
  // A file without digests is the same as no other, whichever side it stands on: equal path and
  // size alone prove nothing about the content.
  File noHash = b;
  noHash.Hashes.Clear();
  EXPECT_FALSE(a.Same(noHash));
  EXPECT_FALSE(noHash.Same(a));
  // One digest more on the left is enough to refuse, although both digests of `b` are among those
  // of `extraHash`.
  File extraHash = a;
  extraHash.Hashes.Add(digestOf(0xCC));
  EXPECT_FALSE(extraHash.Same(b));
  // A digest of another type is never matched.
  File otherType = a;
  // Same is not symmetric. On the left, a digest of another type counts as one that the other file
  // fails to match, so the result is false. On the right it is ignored, and both digests of `b`
  // are found, so the result is true. Callers must mind which record they ask.
  otherType.Hashes.AddOther();
  EXPECT_FALSE(otherType.Same(b));
  EXPECT_TRUE(b.Same(otherType));
}

TEST(FileList, Rejections) {
  // A checkable hash and a source, for the cases about something else.
  const std::string hash = R"("hash": [{"type": "SHA-512", "value": ")" + kOther + R"("}])";
  const std::string source = R"("sources": [{"url": "https://s"}])";
  // The path goes into the JSON text unescaped, so a backslash has to be escaped for JSON as well
  // as for C++: four in the source are two in the document and one in the decoded path.
  auto file = [&](const std::string& path, const std::string& fields) {
    return R"({"path": ")" + path + R"(", )" + fields + "}";
  };
  auto list = [](const std::vector<std::string>& files) {
    std::string doc = R"({"files_list": [)";
    for (size_t i = 0; i < files.size(); ++i) doc += (i > 0 ? ", " : "") + files[i];
    return doc + "]}";
  };
  auto sha512 = [](const std::string& value) { return R"("hash": [{"type": "SHA-512", "value": ")" + value + R"("}])"; };
  struct Case {
    std::string doc;
    std::string want;
  };
  // Each document is sound but for the fault it names, or fails at an earlier stage: the two with
  // a bad "size" lack a hash and a source, yet report the type error, because decoding ends before
  // validation starts. Path clashes are found on normalised paths: "a\.\b" becomes "a/./b", then
  // "a/b", and so meets the first file. Digests are tried one digit short, with the right length
  // but a "g" in it, and empty.
  const Case cases[] = {
      {list({file("../x", hash + ", " + source)}), "file list: entry 0: path \"../x\" escapes the client directory"},
      {list({file("a\\\\b", source)}), "file list: \"a/b\" has no hash and could never be verified"},
      {list({file("a", hash)}), "file list: \"a\" has no download source"},
      {list({file("a", hash + R"(, "sources": [{"url": "https://s"}, {"url": "ftp://s"}])")}),
       "file list: \"a\": URL \"ftp://s\" is not HTTPS; the launcher only downloads over HTTPS"},
      {R"({"files_list": [{"path": "a", "size": "12"}]})",
       "file list: json: cannot unmarshal string into field files_list.size of type int64"},
      {R"({"files_list": [{"path": "a", "size": 1.5}]})",
       "file list: json: cannot unmarshal number into field files_list.size of type int64"},
      // Another signed document served in place of a file list must not read as an
      // empty list (which would delete the whole client).
      {"{}", R"(file list: the document has no "files_list"; it is not a file list)"},
      {R"({"files_list": null})", R"(file list: the document has no "files_list"; it is not a file list)"},
      {R"({"version_list": [{"type": "en", "versions": []}]})",
       R"(file list: the document has no "files_list"; it is not a file list)"},
      // Two entries for one path (after normalisation) would fight over the file.
      {list({file("a/b", hash + ", " + source), file("a\\\\.\\\\b", hash + ", " + source)}),
       "file list: \"a/b\" is listed twice"},
      // A path that is also another's folder, in either order and after normalisation;
      // letter case makes another path.
      // On Windows "a" and "A" are one name.
      {list({file("a", hash + ", " + source), file("A/b", hash + ", " + source), file("a//b/c", hash + ", " + source)}),
       platform::kWindowsNames ? "file list: \"a\" is listed as a file and as the folder of \"A/b\""
                               : "file list: \"a\" is listed as a file and as the folder of \"a/b/c\""},
      {list({file("a/b/c", hash + ", " + source), file("a\\\\b", hash + ", " + source)}),
       "file list: \"a/b\" is listed as a file and as the folder of \"a/b/c\""},
      {list({file("a", R"("size": -1, )" + hash + ", " + source)}), "file list: \"a\" has a negative size (-1)"},
      // A file that no hash can confirm would be downloaded again on every check.
      {list({file("a", sha512(std::string(127, 'a')) + ", " + source)}),
       "file list: \"a\": SHA-512 value \"" + std::string(127, 'a') + "\" is not 128 hexadecimal digits"},
      {list({file("a", sha512(std::string(127, 'a') + "g") + ", " + source)}),
       "file list: \"a\": SHA-512 value \"" + std::string(127, 'a') + "g\" is not 128 hexadecimal digits"},
      {list({file("a", sha512("") + ", " + source)}), "file list: \"a\": SHA-512 value \"\" is not 128 hexadecimal digits"},
      {list({file("a", R"("hash": [{"type": "MD5", "value": "abcdef"}, {}], )" + source)}),
       "file list: \"a\" has no SHA-512 hash and could never be verified"},
      {R"({"version": 2, "files_list": []})",
       "file list: json: cannot unmarshal number into field version of type string"},
  };
  for (const auto& c : cases) {
    auto parsed = ParseFileList(c.doc);
    ASSERT_FALSE(parsed) << c.doc;
    EXPECT_EQ(parsed.error().Message(), c.want) << c.doc;
  }
  // A list that is present but empty is accepted; only a missing or null "files_list" is refused.
  EXPECT_TRUE(ParseFileList(R"({"files_list": []})"));
  // Other digest types beside a SHA-512 are let through; a size of 0 is a size.
  EXPECT_TRUE(ParseFileList(list({file("a", R"("size": 0, "hash": [{"type": "MD5", "value": "x"}, {"type": "sha-512", "value": ")" +
                                                 kOther + R"("}], )" + source)})));
}

// The Windows rules on top of the portable ones; without a choice, a list is checked by
// the rules of the system it runs on.
TEST(FileList, WindowsRules) {
  // Builds records directly instead of parsing, so that Validate runs once and with the rules the
  // test picks. Size, digest and source are valid in every record, which leaves the path as the
  // only thing that can fail.
  auto listOf = [](std::vector<std::string> paths) {
    FileList list;
    for (std::string& p : paths) list.Files.push_back({std::move(p), 1, {*ParseDigest(kOther)}, {{"https://s/x", 0}}});
    return list;
  };
  // Messages show normalised paths in the spelling of the list, not the folded form they are
  // compared in. In the second case "DATA\b" merely shares a folder with the others under another
  // letter case, which is allowed; the clash is between the first and third paths. The last case
  // passes, so names with accents or in Cyrillic are no trouble in themselves.
  const struct {
    std::vector<std::string> paths;
    std::string windows;  // Windows' error, "" when it takes the list
  } cases[] = {
      {{"Data/Карта.pak", "Data/карта.pak"},
       "file list: \"Data/Карта.pak\" and \"Data/карта.pak\" differ only in letter case, and are one file on Windows"},
      {{"data/a", "DATA\\b", "Data/a"},
       "file list: \"data/a\" and \"Data/a\" differ only in letter case, and are one file on Windows"},
      {{"Карта", "КАРТА/x"}, "file list: \"Карта\" is listed as a file and as the folder of \"КАРТА/x\""},
      {{"SYSTEM/x/y", "system/X"}, "file list: \"system/X\" is listed as a file and as the folder of \"SYSTEM/x/y\""},
      {{"ok/café", "Data/nul.txt"},
       "file list: \"Data/nul.txt\" cannot be a file on Windows: the name \"nul.txt\" is a device's on Windows"},
      {{"Data./x"},
       "file list: \"Data./x\" cannot be a file on Windows: the name \"Data.\" ends in a dot or a space, which "
       "Windows drops"},
      {{"a/b?"}, "file list: \"a/b?\" cannot be a file on Windows: the name \"b?\" holds \"?\", which Windows does not "
                 "allow in a name"},
      {{"Data/Карта.pak", "Data/café", "System/VX.ini"}, ""},
  };
  // Every list must pass the portable rules first, which shows that an error below comes from the
  // Windows rules alone. Validate rewrites the paths, so each of the three checks gets a fresh
  // list.
  for (const auto& c : cases) {
    FileList portable = listOf(c.paths);
    EXPECT_TRUE(portable.Validate(NameRules::Portable)) << c.paths[0];
    FileList windows = listOf(c.paths);
    auto r = windows.Validate(NameRules::Windows);
    EXPECT_EQ(r ? "" : r.error().Message(), c.windows);
    FileList here = listOf(c.paths);
    // Without an argument the result depends on the system: under Windows names only the case with
    // an empty error passes, elsewhere all of them do.
    EXPECT_EQ(static_cast<bool>(here.Validate()), platform::kWindowsNames ? c.windows.empty() : true) << c.paths[0];
  }
}

TEST(FileList, NamesTheVersionItBelongsTo) {
  auto list = ParseFileList(R"({"type": "English", "version": "2", "files_list": []})");
  ASSERT_TRUE(list) << list.error().Message();
  // The type matches in any letter case, while the version has to be equal. The two refusals below
  // each change one of the two, so each message is tied to its own check.
  EXPECT_TRUE(list->CheckFor("english", "2"));
  EXPECT_EQ(list->CheckFor("english", "3").error().Message(), "the file list is for version 2, not 3");
  EXPECT_EQ(list->CheckFor("russian", "2").error().Message(), R"(the file list is for type "English", not "russian")");
  // Lists of older publishing tools name nothing and are taken as they are.
  EXPECT_TRUE(ParseFileList(R"({"files_list": []})")->CheckFor("english", "3"));
}

// A file's chunk index: resolved like its sources, checked in Validate, absent unless
// published.
TEST(FileList, ChunkIndexMember) {
  // Everything but the chunk index is fixed and valid. The argument is pasted in as JSON text, and
  // an empty one leaves the member out, so an absent member and an explicit null can be told apart
  // in the input.
  auto doc = [](const std::string& chunkIndex) {
    return R"({"files_list": [{"path": "Data/big.pak", "size": 5000000, "hash": [{"type": "SHA-512", "value": ")" +
           kOther + R"("}], "sources": [{"url": "files/Data/big.pak"}])" +
           (chunkIndex.empty() ? "" : R"(, "Chunk_Index": )" + chunkIndex) + "}]}";
  };
  // The file's own source is relative as well, so parsing needs this base: without it the source
  // would fail the HTTPS check before the chunk index could be tested.
  const std::string base = "https://cdn.test/game/7/files_list.json";
  auto list = ParseFileList(
      doc(R"({"url": "files/Data/big.pak.chunks", "size": 2780, "hash": [{"type": "sha-512", "value": ")" + kIni +
          R"("}]})"),
      base);
  ASSERT_TRUE(list) << list.error().Message();
  const File& f = list->Files.at(0);
  ASSERT_TRUE(f.ChunkIndex.has_value());
  // The last segment of the base, files_list.json, gives way to the relative path, and the folder
  // game/7 stays.
  EXPECT_EQ(f.ChunkIndex->URL, "https://cdn.test/game/7/files/Data/big.pak.chunks");
  EXPECT_EQ(f.ChunkIndex->Size, 2780);
  EXPECT_TRUE(f.ChunkIndex->MatchesHash(std::string(124, 'a') + "bcde"));
  EXPECT_FALSE(f.ChunkIndex->MatchesHash(kOther));
  // A missing member and a null one both leave the file without a chunk index, and neither is an
  // error.
  EXPECT_FALSE(ParseFileList(doc(""), base)->Files.at(0).ChunkIndex.has_value());
  EXPECT_FALSE(ParseFileList(doc("null"), base)->Files.at(0).ChunkIndex.has_value());

  const std::string sha = R"("hash": [{"type": "SHA-512", "value": ")" + kOther + R"("}])";
  // An absolute address is not changed by the base, so plain http is still refused. A missing
  // "url" stays empty and is not resolved to the list's own address. A digest of another type and
  // a malformed SHA-512 give the same message, unlike a file's own hashes, where the malformed
  // value is quoted. The last two cases fail in decoding, so they name the field and not the file.
  const struct {
    std::string member, error;
  } cases[] = {
      {R"({"url": "http://cdn.test/x.chunks", "size": 1, )" + sha + "}",
       R"(file list: "Data/big.pak": chunk index: URL "http://cdn.test/x.chunks" is not HTTPS; the launcher only downloads over HTTPS)"},
      {R"({"size": 1, )" + sha + "}", R"(file list: "Data/big.pak": chunk index: missing URL)"},
      {R"({"url": "x.chunks", )" + sha + "}", R"(file list: "Data/big.pak": chunk index: size 0 is not a size)"},
      {R"({"url": "x.chunks", "size": -5, )" + sha + "}",
       R"(file list: "Data/big.pak": chunk index: size -5 is not a size)"},
      {R"({"url": "x.chunks", "size": 1, "hash": [{"type": "MD5", "value": "ab"}]})",
       R"(file list: "Data/big.pak": chunk index: no SHA-512 of 128 hexadecimal digits)"},
      {R"({"url": "x.chunks", "size": 1, "hash": [{"type": "SHA-512", "value": "ab"}]})",
       R"(file list: "Data/big.pak": chunk index: no SHA-512 of 128 hexadecimal digits)"},
      {R"("x.chunks")", "file list: json: cannot unmarshal string into field files_list.chunk_index of type object"},
      {R"({"url": "x.chunks", "size": "1"})",
       "file list: json: cannot unmarshal string into field files_list.chunk_index.size of type int64"},
  };
  for (const auto& c : cases) {
    auto r = ParseFileList(doc(c.member), base);
    ASSERT_FALSE(r) << c.member;
    EXPECT_EQ(r.error().Message(), c.error) << c.member;
  }
}

TEST(Manifest, IssueTimes) {
  EXPECT_EQ(ParseIssued("1970-01-01T00:00:00Z").value(), 0);
  // 20802 days of 86400 seconds make 1797292800, and 9 hours 30 minutes add 34200.
  EXPECT_EQ(ParseIssued("2026-12-15T09:30:00Z").value(), 1797327000);
  EXPECT_EQ(FormatIssued(1797327000), "2026-12-15T09:30:00Z");
  // Each text breaks one part of the form: nothing at all, no time of day, no "Z", a space for the
  // "T", a day its month does not have, hour 24, an offset in place of "Z", and a letter among the
  // digits.
  for (const char* bad : {"", "2026-12-15", "2026-12-15T09:30:00", "2026-12-15 09:30:00Z", "2026-02-30T00:00:00Z",
                          "2026-12-15T24:00:00Z", "2026-12-15T09:30:00+01:00", "2026-1a-15T09:30:00Z"}) {
    EXPECT_FALSE(ParseIssued(bad)) << bad;
  }
  // The document needs a valid entry: the issue time is checked after Validate, so with an empty
  // list the missing entries would be reported instead.
  auto m = ParseManifest(R"({"issued": "yesterday", "version_list": [{"type": "en"}]})");
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().Message(), R"(manifest: "issued" "yesterday" is not a UTC time such as 2026-12-15T09:30:00Z)");
  EXPECT_EQ(ParseManifest(R"({"issued": "2026-12-15T09:30:00Z", "version_list": [{"type": "en"}]})")->Issued,
            "2026-12-15T09:30:00Z");

  // Nothing accepted yet, the same manifest again, a newer one: taken.
  EXPECT_TRUE(CheckNotOlder("2026-12-15T09:30:00Z", ""));
  EXPECT_TRUE(CheckNotOlder("", ""));
  EXPECT_TRUE(CheckNotOlder("2026-12-15T09:30:00Z", "2026-12-15T09:30:00Z"));
  EXPECT_TRUE(CheckNotOlder("2026-12-16T00:00:00Z", "2026-12-15T09:30:00Z"));
  // An older one, or one without a time once a timed one was accepted: refused.
  EXPECT_EQ(CheckNotOlder("2026-12-01T00:00:00Z", "2026-12-15T09:30:00Z").error().Message(),
            "the manifest was issued at 2026-12-01T00:00:00Z, before the one issued at 2026-12-15T09:30:00Z that "
            "was accepted already; refusing an older manifest");
  EXPECT_EQ(CheckNotOlder("", "2026-12-15T09:30:00Z").error().Message(),
            "the manifest carries no issue time, but one issued at 2026-12-15T09:30:00Z was accepted before; "
            "refusing an older manifest");
}

// Against fixed clocks: this machine's at 2026-12-15T09:30:00Z, the server's where given.
TEST(Manifest, IssueTimesAgainstTheRememberedOneAndBothClocks) {
  // `now` and `nowText` are the same instant in both forms, and `day` equals kIssuedAheadLimit, so
  // the cases can sit exactly on the limit or one second past it.
  const int64_t now = 1797327000, day = 24 * 3600;
  const std::string remembered = "2026-12-10T00:00:00Z", nowText = "2026-12-15T09:30:00Z";
  // Without a `server` value only this machine's clock is asked. The limit is inclusive: now + day
  // is taken, now + day + 1 refused. With the server two days behind, `now` is one day past what
  // its clock allows. In the last case the time is both older than the remembered one and too far
  // ahead of the lagging server; the message about age must win, so the order of the checks is
  // fixed here too.
  struct Case {
    const char* name;
    std::string issued, accepted;
    std::optional<int64_t> server;
    std::string error;  // "" when taken
  } cases[] = {
      {"newer than the remembered one", nowText, remembered, now, ""},
      {"a day ahead of both clocks, to the second", FormatIssued(now + day), remembered, now, ""},
      {"no issue time, none remembered", "", "", now, ""},
      {"older than the remembered one", "2026-12-01T00:00:00Z", remembered, now,
       "the manifest was issued at 2026-12-01T00:00:00Z, before the one issued at 2026-12-10T00:00:00Z that was "
       "accepted already; refusing an older manifest"},
      {"more than a day ahead of this machine", FormatIssued(now + day + 1), remembered, std::nullopt,
       "the manifest was issued at 2026-12-16T09:30:01Z, more than a day after this machine's clock "
       "(2026-12-15T09:30:00Z); refusing a manifest from the future"},
      {"years ahead, nothing remembered", "2099-01-01T00:00:00Z", "", now,
       "the manifest was issued at 2099-01-01T00:00:00Z, more than a day after this machine's clock "
       "(2026-12-15T09:30:00Z); refusing a manifest from the future"},
      {"the last second of the year 9999", "9999-12-31T23:59:59Z", "", now,
       "the manifest was issued at 9999-12-31T23:59:59Z, more than a day after this machine's clock "
       "(2026-12-15T09:30:00Z); refusing a manifest from the future"},
      {"more than a day ahead of the server", nowText, remembered, now - 2 * day,
       "the manifest was issued at 2026-12-15T09:30:00Z, more than a day after the server's clock "
       "(2026-12-13T09:30:00Z); refusing a manifest from the future"},
      // A remembered time from the future (kept by an earlier launcher) locks nobody out...
      {"after a remembered time from the future", nowText, "2099-01-01T00:00:00Z", now, ""},
      // ... but a server whose clock lags cannot make the remembered time count for nothing.
      {"older, from a server whose clock lags", "2026-12-01T00:00:00Z", remembered, now - 30 * day,
       "the manifest was issued at 2026-12-01T00:00:00Z, before the one issued at 2026-12-10T00:00:00Z that was "
       "accepted already; refusing an older manifest"},
  };
  for (const Case& c : cases) {
    auto r = CheckIssued(c.issued, c.accepted, {.machine = now, .server = c.server});
    EXPECT_EQ(r ? "" : r.error().Message(), c.error) << c.name;
  }
  // Clock readings at the ends of their range overflow nothing.
  for (int64_t clock : {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
    // With the clock at its lowest value any issue time lies too far ahead and is refused; at the
    // highest value the newer manifest is taken. Subtracting the lowest clock from the issue time,
    // or adding a day to the highest, would overflow, so the comparison has to avoid both.
    EXPECT_EQ(CheckIssued(nowText, remembered, {.machine = clock, .server = clock}).has_value(), clock > 0);
  }
  // The last second that four digits of year can express, and below it a time before 1970, which
  // has to come out negative: 354285 days before the epoch.
  EXPECT_EQ(ParseIssued("9999-12-31T23:59:59Z").value(), 253402300799);
  EXPECT_EQ(ParseIssued("1000-01-01T00:00:00Z").value(), -30610224000);
}

}  // namespace
}  // namespace vxo::manifest
