// vxostrel-publish run as the operators run it, with everything it writes read back
// through the launcher's own parsers and signature check.
#include <lzma.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zstd.h>
#include <nlohmann/json.hpp>

#include "args.h"
#include "base/context.h"
#include "base/fmt.h"
#include "client_tree.h"
#include "delta/chunk_index.h"
#include "documents.h"
#include "hashutil/hashutil.h"
#include "manifest/manifest.h"
#include "manifest/sign.h"
#include "signer.h"
#include "support/links.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "url_path.h"

namespace vxo::publish {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using vxo::testing::ReadFile;
using vxo::testing::RunResult;
using vxo::testing::TempDir;
using vxo::testing::WriteFile;

// FIXTURES must be a string literal, because the compiler joins it to the file name.
const std::string kDemoKey = FIXTURES "/demo-signing.key";
const std::string kBase = "https://cdn.example.test/game";
// Well formed as a public key (64 hexadecimal digits), so it passes the check of the arguments and
// is refused only when compared with the key in use.
const std::string kOtherPublic(64, 'a');

// The system's words for a missing file.
#ifdef _WIN32
const std::string kNoSuchFile = WindowsError("", 2).Message().substr(2);  // ERROR_FILE_NOT_FOUND
#else
// The C library's text for ENOENT. Tests look for it inside the tool's error output, so it has to
// match letter for letter.
const std::string kNoSuchFile = "No such file or directory";
#endif

// A symbolic link at `at` to `target`; where the system makes none (Windows without the
// right to, Wine), the test is skipped. Linux always makes one.
#ifdef _WIN32
#define NO_LINK(why) GTEST_SKIP() << "no symbolic links: " << why
#else
#define NO_LINK(why) FAIL() << why
#endif
// Has to be a macro: GTEST_SKIP and FAIL return from the function they stand in, and that must be
// the test body, whose later lines need the link. For the same reason it fits only in functions
// that return void. The do/while makes it a single statement after an if.
#define SYMLINK_OR_SKIP(target, at, folder)                                      \
  do {                                                                           \
    std::string why;                                                             \
    if (!vxo::testing::MakeSymlink(target, at, folder, why)) NO_LINK(why);       \
  } while (0)

// PUBLISH goes in front as the program to run. The list is taken by value, so the insertion
// changes this copy and not the caller's.
RunResult publish(std::vector<std::string> args) {
  args.insert(args.begin(), PUBLISH);
  return vxo::testing::Run(args);
}

// Every regular file under `dir`, relative and sorted: what a run left behind.
std::vector<std::string> regularFiles(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // A default-constructed iterator is the end. When the folder is missing, the constructor sets ec
  // and the loop never starts, so the result is empty; an error on the way ends the walk with the
  // names found so far. An empty result therefore does not show that the folder exists.
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != decltype(it)(); it.increment(ec)) {
    // generic_string separates with "/" on Windows too, so one expected list serves both systems.
    if (it->is_regular_file()) out.push_back(std::filesystem::relative(it->path(), dir).generic_string());
  }
  // Directory iteration has no promised order, and ElementsAre compares position by position.
  std::ranges::sort(out);
  return out;
}

// The document at `path` carries a well-formed signature by `publicKey`.
void expectSigned(const std::string& path, const std::string& publicKey) {
  std::string sig = ReadFile(path + ".sig");
  // 64 signature bytes make 128 hexadecimal digits, and the line feed makes 129. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(sig.size(), 129u) << path;
  EXPECT_EQ(sig.back(), '\n');
  // The first character that is no lower-case digit must be the one at 128, the line feed. An
  // upper-case "A" at position 5 would give 5 and fail.
  EXPECT_EQ(sig.find_first_not_of("0123456789abcdef"), 128u) << "lower-case hex then a line feed: " << sig;
  auto bytes = manifest::DecodeHex(sig.substr(0, 128));
  ASSERT_TRUE(bytes);
  // Checked over the bytes as they lie on disk, so a document changed in any way after signing,
  // even in its white space, fails here. publicKey is raw bytes, not hexadecimal.
  auto verified = manifest::VerifySignature(publicKey, ReadFile(path), *bytes);
  EXPECT_TRUE(verified) << path << ": " << verified.error().Message();
}

// The xz stream decoded, after checking it declares a CRC64 check.
std::string unxz(const std::string& packed, size_t size) {
  lzma_stream_flags flags;
  // The length is tested first because the header decoder reads LZMA_STREAM_HEADER_SIZE bytes
  // without being told how many there are.
  if (packed.size() < LZMA_STREAM_HEADER_SIZE ||
      lzma_stream_header_decode(&flags, reinterpret_cast<const uint8_t*>(packed.data())) != LZMA_OK) {
    // Failures are returned as marker texts: the caller compares the result with the original
    // file, so the mismatch prints the reason.
    return "<not an xz stream>";
  }
  if (flags.check != LZMA_CHECK_CRC64) return "<not CRC64>";
  std::string out(size + 1, '\0');  // one spare byte would reveal trailing garbage
  // The largest value means no memory limit for the decoder.
  uint64_t memlimit = UINT64_MAX;
  size_t inPos = 0, outPos = 0;
  lzma_ret ret = lzma_stream_buffer_decode(&memlimit, 0, nullptr, reinterpret_cast<const uint8_t*>(packed.data()),
                                           &inPos, packed.size(), reinterpret_cast<uint8_t*>(out.data()), &outPos,
                                           out.size());
  // LZMA_OK alone would allow further bytes after the stream; inPos must have reached the end of
  // the packed data as well.
  if (ret != LZMA_OK || inPos != packed.size()) return "<corrupt xz stream>";
  // For the 3000-byte map the buffer holds 3001 bytes and shrinks to 3000. A stream one byte too
  // long would leave 3001 and fail the caller's comparison; a longer one does not fit and ends in
  // the error above.
  out.resize(outPos);
  return out;
}

// An operator's workspace: a client folder, a fresh key pair and an output folder.
class PublishRoundTrip : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so every test has its own folders and key. The
  // five client files give a nested path, names with spaces, an empty file and a large one.
  // checkFileList names these five paths and other tests count them, so a file added here has to
  // be added there too. A failed ASSERT in here keeps the test body from running.
  void SetUp() override {
    WriteFile(client / "System/VX.ini", "[Game]\nLanguage=en\n");
    WriteFile(client / "data/maps/deep/level 1.map", std::string(3000, 'm'));
    WriteFile(client / "read me.txt", "hello\n");
    WriteFile(client / "empty.dat", "");
    // Larger than one read chunk, with an incompressible tail so that compressed
    // output overflows the encoder's buffer within one chunk.
    std::string big;
    // Each step adds the decimal digits of a number from 0 to 10006: "0", "7919", "5831" and so
    // on. The counter is 64 bits wide because 299999 * 7919 = 2375692081 is more than a 32-bit int
    // holds. With at least 300000 digits and the 300000 bytes below, the file is well above the
    // 262144 bytes from which a chunk index is written.
    for (int64_t i = 0; i < 300000; ++i) big += std::to_string(i * 7919 % 10007);
    // State of a 64-bit xorshift generator. The fixed seed gives the same bytes on every run; it
    // must not be zero, since zero shifted and combined with itself stays zero.
    uint64_t x = 88172645463325252u;
    for (int i = 0; i < 300000; ++i) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      // Only the low byte of the state is kept.
      big += static_cast<char>(x);
    }
    WriteFile(client / "data/big.bin", big);

    auto r = publish({"keygen", "--out", keys / "signing.key"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // keygen prints the public key as 64 hexadecimal digits and a line feed. The first 64
    // characters decode to the 32 raw bytes that the signature checks take.
    auto pub = manifest::DecodeHex(r.out.substr(0, 64));
    ASSERT_TRUE(pub && pub->size() == 32) << r.out;
    publicKey = *pub;
  }

  // With `base` false, no --base-url: the sources are written relative to the list.
  RunResult files(const std::string& version, bool xz, bool base = true, bool chunks = false) {
    std::vector<std::string> args = {"files", "--key", keys / "signing.key", "--client", client.path(),
                                     "--out", out.path(), "--type", "English", "--version", version};
    if (base) args.insert(args.end(), {"--base-url", kBase + "/"});
    if (xz) args.push_back("--xz");
    if (chunks) args.push_back("--chunks");
    return publish(args);
  }

  // Reads back the file list of `version` and checks every file against the client.
  // `filesAt` is how the sources' addresses begin as written: absolute, or relative to
  // the list, which is then read as a launcher reads it from `servedAt`.
  void checkFileList(const std::string& version, bool xz, std::string filesAt = "") {
    // A host other than the one in kBase, so an address resolved against the list cannot be
    // mistaken for one written in full.
    const std::string servedAt = "https://mirror.test/any/" + version + "/files_list.json";
    const bool relative = !filesAt.empty();
    if (!relative) filesAt = kBase + "/" + version + "/files/";
    const std::string listPath = out / (version + "/files_list.json");
    expectSigned(listPath, publicKey);
    std::string text = ReadFile(listPath);
    // An absolute list is read without an address to resolve against, so a relative source that
    // slipped into it would make the parse fail.
    auto list = manifest::ParseFileList(text, relative ? servedAt : "");
    ASSERT_TRUE(list) << list.error().Message();
    EXPECT_EQ(list->Type, "English");
    EXPECT_EQ(list->Version, version);

    std::vector<std::string> paths;
    for (const manifest::File& f : list->Files) paths.push_back(f.Path);
    // The order is by byte value and not by alphabet: "S" is 0x53 and "d" is 0x64, so System comes
    // before data. The raw JSON checks below take entry 0, which is thus System/VX.ini.
    EXPECT_THAT(paths, ElementsAre("System/VX.ini", "data/big.bin", "data/maps/deep/level 1.map", "empty.dat",
                                   "read me.txt"));

    for (const manifest::File& f : list->Files) {
      SCOPED_TRACE(f.Path);
      std::string original = ReadFile(client / f.Path);
      EXPECT_EQ(f.Size, static_cast<int64_t>(original.size()));
      // The digest is taken from the client's file. The published copy is tied to it by the
      // comparison of contents further down.
      auto digest = hashutil::File(Context::Background(), client / f.Path);
      ASSERT_TRUE(digest);
      EXPECT_TRUE(f.MatchesHash(*digest));
      EXPECT_EQ(f.SHA512(), *digest) << "upper-case hex";

      const std::string copy = out / (version + "/files/" + f.Path);
      const std::string url =
          (relative ? "https://mirror.test/any/" + version + "/" : "") + filesAt + EscapePath(f.Path);
      EXPECT_EQ(ReadFile(copy), original);
      // The plain source comes last with or without xz, which is why back() finds it in both
      // cases. front() is the xz copy only when there are two.
      ASSERT_EQ(f.Sources.size(), xz ? 2u : 1u);
      const manifest::Source& plain = f.Sources.back();
      EXPECT_EQ(plain.URL, url);
      EXPECT_EQ(plain.Size, f.Size);
      EXPECT_FALSE(plain.IsXZ());
      if (xz) {
        const manifest::Source& packed = f.Sources.front();
        EXPECT_TRUE(packed.IsXZ());
        EXPECT_EQ(packed.URL, url + ".xz");
        std::string stream = ReadFile(copy + ".xz");
        EXPECT_EQ(packed.Size, static_cast<int64_t>(stream.size()));
        EXPECT_EQ(unxz(stream, original.size()), original);
      }
    }
    // Looks at the text itself, because the parser hands out addresses already resolved. A
    // relative list must contain "files/data/maps/deep/level%201.map" with the opening quote
    // directly before "files".
    EXPECT_THAT(text, HasSubstr("\"" + filesAt + "data/maps/deep/level%201.map\""));

    // Keys in a fixed order; "type" only on the xz source.
    auto raw = nlohmann::ordered_json::parse(text);
    // ordered_json keeps the names in document order, where plain json would sort them. From here
    // to the end of the function this vector hides the fixture's key folder of the same name.
    std::vector<std::string> keys;
    for (const auto& [k, v] : raw.items()) keys.push_back(k);
    EXPECT_THAT(keys, ElementsAre("type", "version", "files_list"));
    keys.clear();
    for (const auto& [k, v] : raw["files_list"][0].items()) keys.push_back(k);
    EXPECT_THAT(keys, ElementsAre("path", "size", "hash", "sources"));
    const auto& sources = raw["files_list"][0]["sources"];
    // A source without "type" is the file itself, so the plain one must not carry the member at
    // all.
    EXPECT_FALSE(sources.back().contains("type"));
    if (xz) {
      EXPECT_EQ(sources.front()["type"], "xz");
    }
  }

  TempDir client, keys, out;
  // The 32 raw bytes decoded in SetUp. Options and key files need Hex(publicKey) instead.
  std::string publicKey;
};

TEST_F(PublishRoundTrip, KeygenWritesAPrivateKeyOnlyItsOwnerReadsAndThePublicHalfBesideIt) {
  std::string priv = ReadFile(keys / "signing.key");
  // A 32-byte seed as 64 hexadecimal digits, then a line feed.
  ASSERT_EQ(priv.size(), 65u);
  EXPECT_EQ(priv.back(), '\n');
  auto seed = manifest::DecodeHex(priv.substr(0, 64));
  ASSERT_TRUE(seed);
  // Derives the public key again from the seed on disk. This shows that the stored private key
  // belongs to the public key keygen printed, and not merely that both files look right.
  EXPECT_EQ(PublicKeyOf(*seed), publicKey);
  EXPECT_EQ(ReadFile(keys / "signing.key.pub"), Hex(publicKey) + "\n");
#ifndef _WIN32  // Windows: the user's profile folder already keeps others out; no mode bits
  struct stat st;
  ASSERT_EQ(::stat((keys / "signing.key").c_str(), &st), 0);
  // The mask drops the file type bits. The comparison is exact: a single right for group or others
  // fails it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

TEST_F(PublishRoundTrip, PlainFileListIsSignedAndDescribesEveryClientFile) {
  auto r = files("7", false);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The line feed is part of the check: the address must be the whole first line, as scripts take
  // it from there.
  EXPECT_TRUE(r.out.starts_with(kBase + "/7/files_list.json\n")) << r.out;
  checkFileList("7", false);
  // checkFileList follows only what the list names. This looks at the folder itself, where an xz
  // copy nobody asked for would otherwise go unnoticed.
  EXPECT_THAT(regularFiles(out / "7/files"), ::testing::Each(::testing::Not(::testing::EndsWith(".xz"))));
}

TEST_F(PublishRoundTrip, XzFileListOffersTheCompressedCopyFirst) {
  auto r = files("8", true);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(kBase + "/8/files_list.json\n")) << r.out;
  checkFileList("8", true);
}

// With --chunks every file of 256 KiB or more gets its chunk index beside it, named in its
// entry after the members older launchers read, and covered by the list's signature.
TEST_F(PublishRoundTrip, ChunksWritesAChunkIndexBesideEveryLargeFile) {
  for (bool base : {true, false}) {
    SCOPED_TRACE(base ? "absolute addresses" : "relative addresses");
    // Two versions, so that the second run writes into a folder of its own and cannot pass on
    // files left by the first.
    const std::string version = base ? "10" : "11";
    auto r = files(version, true, base, true);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\nwrote 1 chunk index ("));
    checkFileList(version, true, base ? "" : "files/");  // the rest is as without --chunks

    const std::string listPath = out / (version + "/files_list.json");
    const std::string servedAt = "https://mirror.test/any/" + version + "/files_list.json";
    auto list = manifest::ParseFileList(ReadFile(listPath), base ? "" : servedAt);
    ASSERT_TRUE(list) << list.error().Message();
    for (const manifest::File& f : list->Files) {
      SCOPED_TRACE(f.Path);
      const std::string copy = out / (version + "/files/" + f.Path);
      // The other four files have at most 3000 bytes, far below the limit, so neither the list nor
      // the folder may show an index for them.
      if (f.Path != "data/big.bin") {
        EXPECT_FALSE(f.ChunkIndex.has_value());
        EXPECT_FALSE(std::filesystem::exists(copy + ".chunks"));
        continue;
      }
      ASSERT_GE(f.Size, 256 << 10);
      ASSERT_TRUE(f.ChunkIndex.has_value());
      // Built from the plain source as the parser resolved it, so one line covers absolute and
      // relative lists.
      EXPECT_EQ(f.ChunkIndex->URL, f.Sources.back().URL + ".chunks");
      const std::string bytes = ReadFile(copy + ".chunks");
      EXPECT_EQ(f.ChunkIndex->Size, static_cast<int64_t>(bytes.size()));
      // Hashes the index file itself. The signed list holds this digest, and that is how the
      // list's signature extends to the index.
      hashutil::Hasher h;
      h.Write(bytes);
      EXPECT_TRUE(f.ChunkIndex->MatchesHash(h.Sum()));
      auto index = delta::DecodeChunkIndex(bytes, static_cast<uint64_t>(f.Size));
      ASSERT_TRUE(index) << index.error().Message();
      // Cuts the client's original bytes afresh and compares the outcome with the decoded index,
      // so an index made from other bytes or with other cuts fails.
      delta::IndexBuilder cut;
      cut.Feed(ReadFile(client / f.Path));
      EXPECT_EQ(*index, cut.Finish()) << "the index of the published bytes";
      // With one chunk for the whole file, the comparison above would say little about where the
      // cuts fall.
      EXPECT_GT(index->chunks.size(), 1u);
    }
    // Older launchers read a file's members by name and skip the others: the new one
    // comes after them and leaves them as they were.
    auto raw = nlohmann::ordered_json::parse(ReadFile(listPath));
    for (const auto& file : raw["files_list"]) {
      std::vector<std::string> keys;
      for (const auto& [k, v] : file.items()) keys.push_back(k);
      if (file["path"] == "data/big.bin") {
        EXPECT_THAT(keys, ElementsAre("path", "size", "hash", "sources", "chunk_index"));
        // Read from the raw JSON, where a relative address is still unresolved: just
        // files/data/big.bin.chunks. The "/10/" is right because the run with a base address uses
        // version 10.
        EXPECT_EQ(file["chunk_index"]["url"], (base ? kBase + "/10/" : std::string()) + "files/data/big.bin.chunks");
      } else {
        EXPECT_THAT(keys, ElementsAre("path", "size", "hash", "sources"));
      }
    }
  }
  // A client file named like a chunk index is refused before anything is written.
  WriteFile(client / "data/big.bin.chunks", "x");
  // The index of data/big.bin would be published at the very path of this client file's copy. The
  // arguments are valid and only the folder's contents show the clash, hence exit code 1 and not
  // 2.
  auto clash = files("12", false, true, true);
  EXPECT_EQ(clash.exitCode, 1);
  EXPECT_THAT(clash.err, HasSubstr(R"(the chunk index of "data/big.bin" would replace the client file "data/big.bin.chunks")"));
  EXPECT_FALSE(std::filesystem::exists(out / "12/files_list.json"));
}

// --zstd: a zstd copy of every file, one frame that records the file's size, listed
// under "extra_sources": a reader from before zstd sees only the xz and plain sources
// (it would take a zstd stream for the file itself), this one all three.
TEST_F(PublishRoundTrip, ZstdCopiesAreListedWhereOlderReadersDoNotLook) {
  // Called directly because the files() helper has no switch for zstd.
  auto r = publish({"files", "--key", keys / "signing.key", "--client", client.path(), "--out", out.path(), "--type",
                    "English", "--version", "10", "--base-url", kBase, "--xz", "--zstd"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("wrote 5 zstd copies ("));
  const std::string text = ReadFile(out / "10/files_list.json");
  auto raw = nlohmann::json::parse(text);
  auto list = manifest::ParseFileList(text);
  ASSERT_TRUE(list) << list.error().Message();
  // One index serves the parsed list and the raw JSON, as both keep the order of the document.
  for (size_t i = 0; i < list->Files.size(); ++i) {
    const manifest::File& f = list->Files[i];
    SCOPED_TRACE(f.Path);
    const auto& entry = raw["files_list"][i];
    // Two sources here and one under "extra_sources" become the three that the parser returns
    // below, with the zstd copy appended last.
    ASSERT_EQ(entry["sources"].size(), 2u);
    EXPECT_EQ(entry["sources"][0]["type"], "xz");
    EXPECT_FALSE(entry["sources"][1].contains("type"));
    ASSERT_EQ(entry["extra_sources"].size(), 1u);
    EXPECT_EQ(entry["extra_sources"][0]["type"], "zstd");

    ASSERT_EQ(f.Sources.size(), 3u);
    const manifest::Source& z = f.Sources.back();
    EXPECT_TRUE(z.IsZstd());
    EXPECT_EQ(z.URL, kBase + "/10/files/" + EscapePath(f.Path) + ".zst");
    const std::string stream = ReadFile(out / ("10/files/" + f.Path + ".zst"));
    EXPECT_EQ(z.Size, static_cast<int64_t>(stream.size()));
    // A frame written without a known size would yield ZSTD_CONTENTSIZE_UNKNOWN here, which
    // matches no file size.
    EXPECT_EQ(ZSTD_getFrameContentSize(stream.data(), stream.size()), static_cast<unsigned long long>(f.Size));
    // The function measures the first frame only. If that length equals the whole stream, no
    // second frame and no stray bytes follow.
    EXPECT_EQ(ZSTD_findFrameCompressedSize(stream.data(), stream.size()), stream.size()) << "one frame";
    std::string plain(static_cast<size_t>(f.Size), '\0');
    // The result is either the number of bytes written or an error code, and ZSTD_isError tells
    // which. For empty.dat the target has no room and needs none.
    size_t n = ZSTD_decompress(plain.data(), plain.size(), stream.data(), stream.size());
    ASSERT_FALSE(ZSTD_isError(n)) << ZSTD_getErrorName(n);
    EXPECT_EQ(plain, ReadFile(client / f.Path));
  }
}

TEST_F(PublishRoundTrip, SummariesCountInWords) {
  // A client of one file with one byte, to bring out the singular forms "1 file", "1 byte" and "1
  // xz copy". The fixture's client with its five files gives the plural.
  TempDir one;
  WriteFile(one / "vxostrel-launcher", "x");
  auto launcher = publish({"files", "--key", keys / "signing.key", "--client", one.path(), "--out", out.path(),
                           "--base-url", kBase, "--type", "updater", "--version", "4.1.0", "--xz"});
  ASSERT_EQ(launcher.exitCode, 0) << launcher.err;
  EXPECT_THAT(launcher.out, HasSubstr("\nwrote 1 file (1 byte) to "));
  EXPECT_THAT(launcher.out, HasSubstr("\nwrote 1 xz copy ("));
  auto many = files("7", false);
  EXPECT_THAT(many.out, HasSubstr("\nwrote 5 files ("));

  auto single = publish({"manifest", "--key", keys / "signing.key", "--out", out / "m.json", "--entry", "updater",
                         "--version", "updater=4.1.0=" + kBase + "/4.1.0/files_list.json=live"});
  ASSERT_EQ(single.exitCode, 0) << single.err;
  EXPECT_THAT(single.out, HasSubstr(" (1 entry, 1 version, issued "));
  // Writes to the same m.json as the run before. Unlike keygen, the manifest command replaces what
  // is there, so exit code 0 is expected.
  auto two = publish({"manifest", "--key", keys / "signing.key", "--out", out / "m.json", "--entry", "a", "--entry",
                      "b", "--version", "a=1=" + kBase + "/1/files_list.json", "--version",
                      "b=1=" + kBase + "/1/files_list.json"});
  ASSERT_EQ(two.exitCode, 0) << two.err;
  EXPECT_THAT(two.out, HasSubstr(" (2 entries, 2 versions, issued "));
}

// Without --base-url the site can be served at any address: the sources are relative to
// the file list, and the list's address is printed relative to the output folder.
TEST_F(PublishRoundTrip, WithoutABaseAddressTheSourcesAreRelativeToTheList) {
  auto r = files("9", true, false);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The output folder stands for the root of the site, so the printed address starts at the
  // version's folder.
  EXPECT_TRUE(r.out.starts_with("9/files_list.json\n")) << r.out;
  checkFileList("9", true, "files/");
  EXPECT_FALSE(manifest::ParseFileList(ReadFile(out / "9/files_list.json")))
      << "a reader that resolves nothing (an older launcher) refuses the list rather than misreading it";

  // The manifest takes a relative file-list address as given.
  const std::string path = out / "manifest.json";
  r = publish({"manifest", "--key", keys / "signing.key", "--out", path, "--entry", "english,selectable",
               "--version", "english=9=9/files_list.json=live", "--version", "english=10=//mirror.test/10/l.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectSigned(path, publicKey);
  auto m = manifest::ParseManifest(ReadFile(path), "https://mirror.test/any/manifest.json");
  ASSERT_TRUE(m) << m.error().Message();
  // "9/files_list.json" replaces the last part of the manifest's own address.
  // "//mirror.test/10/l.json" names its host and takes only the https scheme from the manifest, so
  // "/any/" is gone from the second address.
  EXPECT_EQ(m->Entries[0].Versions[0].URL, "https://mirror.test/any/9/files_list.json");
  EXPECT_EQ(m->Entries[0].Versions[1].URL, "https://mirror.test/10/l.json");
  r = publish({"manifest", "--key", keys / "signing.key", "--out", path, "--entry", "english", "--version",
               "english=9=http://mirror.test/9/files_list.json"});
  // The address is complete but plain HTTP. The command reads its own document with the launcher's
  // parser before writing, and that refusal ends the run with 1.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("URL \"http://mirror.test/9/files_list.json\" is not HTTPS"));
}

TEST_F(PublishRoundTrip, ManifestKeepsTheGivenOrderAndLeavesOutEmptyFields) {
  // The folder "manifest" does not exist yet; the command has to make it.
  const std::string path = out / "manifest/manifest.json";
  const auto before = std::chrono::system_clock::now();
  // The values are chosen for their traps. "name=" takes the comma in "English, US". "English=8"
  // must find the entry "english" in spite of the capital. In "?rev=2=test" only the part after
  // the last "=" is the release, and the bare "=" at the end of "?channel=live=" gives an empty
  // release, so that "live" stays in the address.
  auto r = publish({"manifest", "--key", keys / "signing.key", "--out", path,
                    "--entry", "english,selectable,name=English, US",
                    "--entry", "updater",
                    "--version", "english=6=" + kBase + "/6/files_list.json",
                    "--version", "english=7=" + kBase + "/7/files_list.json=live",
                    "--version", "English=8=" + kBase + "/8/files_list.json?rev=2=test",
                    "--version", "updater=4.0.5=" + kBase + "/launcher/files_list.json?channel=live="});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto after = std::chrono::system_clock::now();
  expectSigned(path, publicKey);
  std::string text = ReadFile(path);
  auto m = manifest::ParseManifest(text);
  ASSERT_TRUE(m) << m.error().Message();
  ASSERT_EQ(m->Entries.size(), 2u);

  // Issued at the time of the run, in whole seconds.
  auto issued = manifest::ParseIssued(m->Issued);
  ASSERT_TRUE(issued) << m->Issued;
  // Both clock readings are cut to whole seconds, just as the tool does. If the test starts at
  // 10.9 s and the manifest is issued at 10.95 s, it says 10, which is not below the cut 10 but
  // would be below 10.9.
  auto seconds = [](auto t) { return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count(); };
  EXPECT_GE(*issued, seconds(before));
  EXPECT_LE(*issued, seconds(after));

  const manifest::Entry& english = m->Entries[0];
  EXPECT_EQ(english.Type, "english");
  EXPECT_TRUE(english.Selectable);
  EXPECT_EQ(english.SelectableName, "English, US");
  std::vector<std::string> names;
  for (const auto& v : english.Versions) names.push_back(v.Name);
  EXPECT_THAT(names, ElementsAre("6", "7", "8"));
  // Asserted, not expected, because the next lines follow both pointers.
  ASSERT_TRUE(english.Live() && english.Test());
  EXPECT_EQ(english.Live()->Name, "7");
  EXPECT_EQ(english.Test()->Name, "8");
  EXPECT_EQ(english.Test()->URL, kBase + "/8/files_list.json?rev=2");
  // Compares addresses: the function must return the element inside m->Entries, not merely an
  // equal entry.
  EXPECT_EQ(m->DefaultEntry(), &english);

  const manifest::Entry* updater = m->UpdaterEntry();
  ASSERT_TRUE(updater);
  EXPECT_FALSE(updater->Selectable);
  ASSERT_EQ(updater->Versions.size(), 1u);
  EXPECT_EQ(updater->Versions[0].URL, kBase + "/launcher/files_list.json?channel=live");
  EXPECT_EQ(updater->Versions[0].Release, "");

  auto raw = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(raw.begin().key(), "issued");
  const auto& entries = raw["version_list"];
  // The updater entry was given no name, so the member is left out and not written as an empty
  // string. "selectable" is different: it is written even when false, as checked below.
  EXPECT_FALSE(entries[1].contains("selectable_name"));
  EXPECT_FALSE(entries[0]["versions"][0].contains("release"));
  EXPECT_EQ(entries[1]["selectable"], false);
  std::vector<std::string> entryKeys;
  for (const auto& [k, v] : entries[0].items()) entryKeys.push_back(k);
  EXPECT_THAT(entryKeys, ElementsAre("type", "selectable", "selectable_name", "versions"));

  // An explicit issue time is written as given, even one in the past.
  r = publish({"manifest", "--key", keys / "signing.key", "--out", path, "--entry", "english",
               "--issued=2001-02-03T04:05:06Z"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Replaces the manifest that english and updater point into; neither may be used after this
  // line.
  m = manifest::ParseManifest(ReadFile(path));
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(m->Issued, "2001-02-03T04:05:06Z");
  expectSigned(path, publicKey);
}

TEST_F(PublishRoundTrip, SignWritesADetachedSignatureForEachFile) {
  WriteFile(out / "a.json", "{\"a\":1}\n");
  // An empty document is a valid one to sign and gets a signature like any other.
  WriteFile(out / "b.json", "");
  auto r = publish({"sign", "--key", keys / "signing.key", "--public", Hex(publicKey), out / "a.json", out / "b.json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectSigned(out / "a.json", publicKey);
  expectSigned(out / "b.json", publicKey);
  // A signature by another key must not pass, or the checks above prove nothing.
  auto demo = manifest::DecodeHex(ReadFile(FIXTURES "/demo-signing.pub").substr(0, 64));
  // Cuts off the line feed, which is no hexadecimal digit.
  auto sig = manifest::DecodeHex(ReadFile(out / "a.json.sig").substr(0, 128));
  EXPECT_FALSE(manifest::VerifySignature(*demo, ReadFile(out / "a.json"), *sig));
}

TEST_F(PublishRoundTrip, SignWritesNoSignatureUnlessEveryFileCanBeSigned) {
  WriteFile(out / "a.json", "{}");
  // The good file comes first on purpose: a tool that signed the files one by one would have
  // written a.json.sig before it met the missing one.
  auto r = publish({"sign", "--key", keys / "signing.key", out / "a.json", out / "missing.json"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("missing.json: " + kNoSuchFile));
  EXPECT_THAT(regularFiles(out.path()), ElementsAre("a.json")) << "no signature and no temporary file";
}

TEST_F(PublishRoundTrip, KeygenNeverOverwritesAKey) {
  // Kept to compare the contents, since a key replaced by another would still have the right name
  // and length.
  std::string before = ReadFile(keys / "signing.key");
  auto r = publish({"keygen", "--out", keys / "signing.key"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, HasSubstr("already exists"));
  EXPECT_EQ(ReadFile(keys / "signing.key"), before);

  // A stray public key file blocks the pair too, and no private key is left behind.
  WriteFile(keys / "other.key.pub", "x");
  // keygen looks at both paths before it makes a seed, so the stray .pub file stops it while
  // other.key does not exist yet.
  r = publish({"keygen", "--out", keys / "other.key"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(regularFiles(keys.path()), ElementsAre("other.key.pub", "signing.key", "signing.key.pub"));
}

// Signing with a key whose public half is not the one the launcher expects.
TEST(Publish, AWrongPublicKeyRefusesEveryCommandAndWritesNothing) {
  TempDir client, out;
  WriteFile(client / "a.txt", "a");
  WriteFile(out / "doc.json", "{}");
  // One command of each kind that signs. All are complete apart from the key options, which the
  // loop adds, so the wrong public key is the only thing left to refuse.
  const std::vector<std::vector<std::string>> commands = {
      {"files", "--client", client.path(), "--out", out.path(), "--base-url", kBase, "--type", "english",
       "--version", "1", "--xz"},
      {"manifest", "--out", out / "manifest.json", "--entry", "english", "--version", "english=1=" + kBase + "/1"},
      {"sign", out / "doc.json"},
  };
  // Copied on purpose, as the options are appended to args.
  for (auto args : commands) {
    SCOPED_TRACE(args[0]);
    args.insert(args.end(), {"--key", kDemoKey, "--public", kOtherPublic});
    auto r = publish(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr("not the expected " + kOtherPublic));
    // doc.json was there before. The list shows that no signature, no manifest, no version folder
    // with files and no temporary file has joined it.
    EXPECT_THAT(regularFiles(out.path()), ElementsAre("doc.json"));
  }
  // The right public key is accepted (either letter case).
  std::string demoPublic = ReadFile(FIXTURES "/demo-signing.pub").substr(0, 64);
  // Turns the digits a to f into capitals, to show that the comparison with --public does not
  // depend on letter case.
  std::ranges::transform(demoPublic, demoPublic.begin(), ::toupper);
  auto r = publish({"sign", out / "doc.json", "--key", kDemoKey, "--public", demoPublic});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(Publish, HelpDocumentsEverySubcommandAndOption) {
  // Help asked for after a subcommand must show the words of all the others as well, so the three
  // forms share one list of words.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"help"}, {"files", "--help"}}) {
    auto r = publish(args);
    EXPECT_EQ(r.exitCode, 0);
    for (const char* word : {"keygen", "files", "manifest", "sign", "--key", "--public", "--client", "--out",
                             "--base-url", "--type", "--version", "--xz", "--chunks", "--entry", "selectable", "name=", "RELEASE",
                             "--issued"}) {
      EXPECT_THAT(r.out, HasSubstr(word));
    }
  }
}

TEST(Publish, NoCommandIsAUsageErrorThatShowsTheUsage) {
  auto r = publish({});
  // The same code as for a mistyped option. The text goes to standard error, so a script that
  // reads standard output gets nothing it could take for an address.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_THAT(r.err, HasSubstr("Usage:\n  vxostrel-publish keygen --out KEYFILE\n"));
  EXPECT_THAT(r.out, IsEmpty());
}

TEST(Publish, UsageErrorsExitWithTwoAndSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The key, client and output names are made up and nothing creates them. Exit code 2 thus shows
  // that the arguments are judged before the tool opens any file; a missing key would give 1. The
  // last --issued value has the right form but names a day that does not exist, so the date itself
  // must be checked too.
  const Case cases[] = {
      {{"publish-all"}, "unknown command \"publish-all\""},
      {{"files", "--bogus", "x"}, "files: unknown option --bogus"},
      {{"sign", "-k", "x", "f"}, "sign: unknown option -k"},
      {{"files", "--key", "k", "--client", "c", "--out", "o", "--version", "1"}, "files: missing required option --type"},
      {{"files", "--key", "k", "--client", "c", "--out", "o", "--base-url", "https://h", "--version", "1"},
       "files: missing required option --type"},
      {{"files", "--key", "k", "--client", "c", "--out", "o", "--base-url", "https://h", "--type=", "--version", "1"},
       "files: --type must name the manifest entry"},
      {{"keygen", "--out"}, "option --out needs a value"},
      {{"keygen", "--out", "a", "--out=b"}, "option --out is given more than once"},
      {{"keygen", "--out", "a", "extra"}, "unexpected argument \"extra\""},
      {{"files", "--key", "k", "--client", "c", "--out", "o", "--base-url", "https://h", "--version", "1", "--xz=yes"},
       "option --xz takes no value"},
      {{"sign", "--key", "k"}, "no file to sign"},
      {{"sign", "--key", "k", "--public", "abc", "f"}, "--public must be 64 hexadecimal digits"},
      {{"manifest", "--key", "k", "--out", "m"}, "missing required option --entry"},
      {{"manifest", "--key", "k", "--out", "m", "--entry", "a,default"}, "unknown attribute \"default\""},
      {{"manifest", "--key", "k", "--out", "m", "--entry", "a", "--version", "a=1"}, "is not TYPE=NAME=URL"},
      {{"manifest", "--key", "k", "--out", "m", "--entry", "a", "--issued", "2026-12-15 09:30:00"},
       "manifest: --issued: \"issued\" \"2026-12-15 09:30:00\" is not a UTC time such as 2026-12-15T09:30:00Z"},
      {{"manifest", "--key", "k", "--out", "m", "--entry", "a", "--issued", "2026-12-15T09:30:00+01:00"},
       "is not a UTC time"},
      {{"manifest", "--key", "k", "--out", "m", "--entry", "a", "--issued", "2026-02-30T09:30:00Z"},
       "is not a UTC time"},
  };
  for (const Case& c : cases) {
    // The cases have no names, so the argument list identifies the one that failed.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = publish(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.starts_with("vxostrel-publish: ")) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(r.out, IsEmpty());
  }
}

// Mistakes only the run can see: refused with exit code 1 before anything is written.
TEST(Publish, InvalidOutputIsRefusedAndNothingIsWritten) {
  struct Case {
    std::string name;
    std::vector<std::string> args;  // "$C" the client folder, "$O" the output folder
    std::string message;
  };
  // The marks "$C" and "$O" are needed because each case gets its folders only when the loop
  // reaches it, after this table is built.
  const std::string manifestOut = "$O/manifest.json";
  const Case cases[] = {
      {"plain HTTP in the manifest",
       {"manifest", "--out", manifestOut, "--entry", "english", "--version", "english=7=http://cdn.example.test/7"},
       "manifest: entry \"english\" version \"7\": URL \"http://cdn.example.test/7\" is not HTTPS; "
       "the launcher only downloads over HTTPS"},
      {"undeclared entry",
       {"manifest", "--out", manifestOut, "--entry", "english", "--version", "german=7=" + kBase + "/7"},
       "version \"7\" names entry \"german\", which no --entry declares"},
      {"entry declared twice", {"manifest", "--out", manifestOut, "--entry", "english", "--entry", "English"},
       "entry \"English\" is declared twice"},
      {"version given twice",
       {"manifest", "--out", manifestOut, "--entry", "en", "--version", "en=7=" + kBase, "--version", "en=7=" + kBase},
       "entry \"en\" has version \"7\" twice"},
      {"plain HTTP base", {"files", "--client", "$C", "--out", "$O", "--base-url", "http://h/x", "--version", "1"},
       "--base-url: URL \"http://h/x\" is not HTTPS"},
      {"nested version name", {"files", "--client", "$C", "--out", "$O", "--base-url", kBase, "--version", "1/2"},
       "--version \"1/2\" must be a single folder name"},
      {"output inside the client", {"files", "--client", "$C", "--out", "$C/pub", "--base-url", kBase, "--version", "1"},
       "is inside the client folder"},
      {"missing client folder", {"files", "--client", "$C/none", "--out", "$O", "--base-url", kBase, "--version", "1"},
       kNoSuchFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New folders for each case, so a file left by one cannot fail or excuse the next.
    TempDir client, out;
    WriteFile(client / "a.txt", "a");
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
      // Replaced only at the start of an argument: "$C/pub" becomes the client's path followed by
      // "/pub", while values such as "english=7=..." stay as they are.
      if (a.starts_with("$C")) a = client.path() + a.substr(2);
      if (a.starts_with("$O")) a = out.path() + a.substr(2);
    }
    // Added here so that the table holds only what is wrong. Without the key and --type, a case
    // would end as a usage error with code 2 and never reach the check it is meant for.
    args.insert(args.end(), {"--key", kDemoKey});
    if (args[0] == "files") args.insert(args.end(), {"--type", "english"});
    auto r = publish(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // Lists files only; an empty folder that a refused run made would not show up here.
    EXPECT_THAT(regularFiles(out.path()), IsEmpty());
    // The case with its output inside the client folder would leave its files here and not in the
    // output folder.
    EXPECT_THAT(regularFiles(client.path()), ElementsAre("a.txt"));
  }
}

TEST(Publish, ClientFilesTheLauncherCouldNotInstallAreRefused) {
  // Each case makes its file, or says why this system cannot have one.
  using Make = std::function<std::string(const TempDir& client, const TempDir& elsewhere)>;
  // Returns a function to be run later, when the case has its folders. It captures by value
  // because target, at and folder are gone by then. "$E/secret" loses three characters and becomes
  // "secret" in the other folder; other targets go into the link unchanged and are relative to it.
  auto link = [](std::string target, std::string at, bool folder) -> Make {
    return [=](const TempDir& c, const TempDir& e) {
      std::string why, to = target.starts_with("$E") ? e / target.substr(3) : target;
      return vxo::testing::MakeSymlink(to, c / at, folder, why) ? "" : why;
    };
  };
  auto file = [](std::string at) -> Make {
#ifdef _WIN32
    // Windows takes a backslash as a separator and a colon as the mark of a drive or stream, so
    // the file would not get the name the case needs.
    if (at.find_first_of("\\:") != std::string::npos) {
      return [](const TempDir&, const TempDir&) { return std::string("Windows has no such file names"); };
    }
#endif
    // The comma runs WriteFile first and then yields an empty string, which the loop reads as "the
    // file was made".
    return [=](const TempDir& c, const TempDir&) { return WriteFile(c / at, "x"), std::string(); };
  };
  struct Case {
    std::string name;
    Make make;
    std::string message;
  };
  // "data/up" points to "..", the client folder itself, so following it would lead back to the
  // link without end. In the backslash case the quoted name shows the backslash doubled, and the
  // C++ literal doubles each once more, hence four in a row.
  const Case cases[] = {
      {"link out of the folder", link("$E/secret", "data/link", false),
       "\"data/link\" is a symbolic link that leads outside the folder"},
      {"link up the tree", link("..", "data/up", true), "\"data/up\" is a symbolic link to a folder that contains it"},
      {"dangling link", link("nowhere", "data/gone", false), "\"data/gone\" is a symbolic link that cannot be followed"},
      {"backslash in a name", file("data/a\\b.txt"),
       "\"data/a\\\\b.txt\" cannot be published: the launcher would install it as \"data/a/b.txt\""},
      {"drive-like name", file("c:x"), "\"c:x\" cannot be published: path \"c:x\" is absolute"},
      {"xz copy over a client file", file("data/a.txt.xz"),
       "the xz copy of \"data/a.txt\" would replace the client file \"data/a.txt.xz\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir client, elsewhere, out;
    WriteFile(client / "data/a.txt", "a");
    WriteFile(elsewhere / "secret", "s");
    // A non-empty text means that the file could not be made, and why.
    if (std::string why = c.make(client, elsewhere); !why.empty()) {
#ifndef _WIN32
      ADD_FAILURE() << why;  // Linux makes every one of them
#endif
      std::printf("skipped \"%s\": %s\n", c.name.c_str(), why.c_str());
      // Moves on to the next case. GTEST_SKIP would leave the whole test and drop the cases that
      // this system can run.
      continue;
    }
    // --xz is given in every case because the last one depends on it: the packed copy of
    // data/a.txt would take the name of the client's own data/a.txt.xz.
    auto r = publish({"files", "--key", kDemoKey, "--client", client.path(), "--out", out.path(), "--base-url", kBase,
                      "--type", "english", "--version", "1", "--xz"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(regularFiles(out.path()), IsEmpty());
  }
}

TEST(ClientTree, LinksThatStayInsideThePublishedFolderArePublishedUnderTheirOwnName) {
  TempDir client;
  WriteFile(client / "real/a.txt", "a");
  // The target is relative to the folder that holds the link, here the client folder, so both
  // links stay inside it.
  SYMLINK_OR_SKIP("real/a.txt", client / "alias.txt", false);
  SYMLINK_OR_SKIP("real", client / "mirror", true);
  auto files = ListClientFiles(client.path());
  ASSERT_TRUE(files) << files.error().Message();
  std::vector<std::string> paths;
  for (const ClientFile& f : *files) paths.push_back(f.path);
  // The file in "real" appears twice: once under its own path and once below "mirror", as if that
  // link were a folder. No entry stands for the link "mirror" itself.
  EXPECT_THAT(paths, ElementsAre("alias.txt", "mirror/a.txt", "real/a.txt"));
}

// What the publishing tool writes, the launcher reads back record for record, at the size
// of a large client: names beyond ASCII, a version that needs escapes, sizes up to the
// largest, a second SHA-512 here and there, xz copies beside plain sources, zstd copies
// (which the writer puts under "extra_sources" and the reader appends to the sources) and
// chunk indexes.
TEST(Documents, AFileListOf100000FilesReadsBackAsWritten) {
  manifest::FileList list;
  list.Type = "english";
  list.Version = "7 \"final\"";
  for (int i = 0; i < 100000; ++i) {
    manifest::File f;
    // File 99 becomes "part1/sub 19/Карта ü 00099.bin" and file 100 "part2/sub 20/file00100.bin".
    // The running number keeps every path different.
    f.Path = vxo::Sprintf("part%d/sub %d/%s%05d.bin", i % 7, i % 40, i % 11 == 0 ? "Карта ü " : "file", i);
    // Each thousandth size lies close to INT64_MAX. A reader or writer that passed it through a
    // double would change it, since a double holds whole numbers exactly only up to 2^53.
    f.Size = i % 1000 == 0 ? INT64_MAX - i : static_cast<int64_t>(i) * 7919;
    manifest::Digest d;
    // Only the low 8 bits are kept. File 1 gets the bytes 31, 32 and so on up to 94.
    for (size_t k = 0; k < d.size(); ++k) d[k] = static_cast<uint8_t>(i * 31 + static_cast<int>(k));
    f.Hashes.Add(d);
    if (i % 97 == 0) {
      // One changed byte makes the second digest differ from the first, so a list that lost or
      // merged one of them is noticed.
      d[0] ^= 0xFF;
      f.Hashes.Add(d);
    }
    const std::string url = "https://u.invalid/7/" + EscapePath(f.Path);
    if (i % 3 == 0) f.Sources.push_back({.URL = url + ".xz", .Size = i / 3, .Kind = manifest::SourceKind::XZ});
    f.Sources.push_back({.URL = url, .Size = f.Size});
    // The order xz, plain, zstd is the one the reader produces, as it appends the extra sources at
    // the end. With the zstd copy placed earlier, the comparison of whole records would fail. File
    // 15 has all three, file 1 only the plain source.
    if (i % 5 == 0) f.Sources.push_back({.URL = url + ".zst", .Size = i / 5, .Kind = manifest::SourceKind::Zstd});
    if (i % 50 == 0) {
      // Makes the index's digest differ from those of the file, so the two cannot be swapped
      // unseen.
      d[1] ^= 0xFF;
      f.ChunkIndex = manifest::ChunkIndexRef{.URL = url + ".chunks", .Size = 1 + i / 50, .Hashes = {d}};
    }
    list.Files.push_back(std::move(f));
  }
  auto doc = EncodeFileList(list);
  ASSERT_TRUE(doc) << doc.error().Message();
  auto read = manifest::ParseFileList(*doc);
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(read->Type, list.Type);
  EXPECT_EQ(read->Version, list.Version);
  ASSERT_EQ(read->Files.size(), list.Files.size());
  size_t differ = 0;
  for (size_t i = 0; i < list.Files.size(); ++i) {
    if (read->Files[i] == list.Files[i]) continue;
    // Only the first difference is described; the rest are counted, so a general fault does not
    // print 100000 messages.
    if (differ++ == 0) ADD_FAILURE() << "file " << i << " (" << list.Files[i].Path << ") reads back otherwise";
  }
  EXPECT_EQ(differ, 0u);
}

// Each file is one compact line; the document's own members are indented.
TEST(Documents, AFileListHasOneCompactLinePerFile) {
  // Type is left empty, and the expected text therefore has no "type" line.
  manifest::FileList list;
  list.Version = "7";
  list.Files.push_back({.Path = "a b", .Size = 1, .Hashes = {manifest::Digest{}}, .Sources = {{.URL = "https://u/a", .Size = 1}}});
  // The zstd copy is put first on purpose: the writer must sort it out by its kind, not its
  // position, and leave only the plain source under "sources".
  list.Files.push_back({.Path = "c",
                        .Size = 2,
                        .Hashes = {manifest::Digest{}},
                        .Sources = {{.URL = "https://u/c.zst", .Size = 1, .Kind = manifest::SourceKind::Zstd},
                                    {.URL = "https://u/c", .Size = 2}}});
  // A digest of 64 zero bytes is written as 128 zeros.
  const std::string zeros(128, '0');
  EXPECT_EQ(EncodeFileList(list).value(),
            "{\n  \"version\": \"7\",\n  \"files_list\": [\n"
            R"(    {"path":"a b","size":1,"hash":[{"type":"SHA-512","value":")" + zeros +
                R"("}],"sources":[{"url":"https://u/a","size":1}]},)" "\n"
            R"(    {"path":"c","size":2,"hash":[{"type":"SHA-512","value":")" + zeros +
                R"("}],"sources":[{"url":"https://u/c","size":2}],"extra_sources":[{"url":"https://u/c.zst","size":1,"type":"zstd"}]})"
            "\n  ]\n}\n");
  // Empty type and version are left out, but "files_list" stays as an empty array.
  EXPECT_EQ(EncodeFileList({}).value(), "{\n  \"files_list\": []\n}\n");
  // The byte 0xC0 never occurs in valid UTF-8, and JSON text must be UTF-8. The encoder has to
  // report an error for it.
  list.Files[0].Path = "\xC0";
  EXPECT_THAT(EncodeFileList(list).error().Message(), HasSubstr("file list: "));
}

TEST(UrlPath, EverySegmentIsEscapedExceptUnreservedCharacters) {
  // Escaping works on the bytes of the UTF-8 text: "Ä" is C3 84 and becomes %C3%84. The slash
  // stays because it separates segments, and "%" becomes %25 so that a name containing it is not
  // decoded as an escape.
  const std::pair<std::string, std::string> cases[] = {
      {"System/VX.ini", "System/VX.ini"},
      {"read me.txt", "read%20me.txt"},
      {"a-b_c.d~e/F0", "a-b_c.d~e/F0"},
      {"100%/x+y=z&q?#", "100%25/x%2By%3Dz%26q%3F%23"},
      {"Ä/ü.txt", "%C3%84/%C3%BC.txt"},
      {"it's (1),[2];@$!*:", "it%27s%20%281%29%2C%5B2%5D%3B%40%24%21%2A%3A"},
  };
  for (const auto& [path, escaped] : cases) EXPECT_EQ(EscapePath(path), escaped) << path;
}

TEST(Args, EntryAndVersionValuesSplitAsDocumented) {
  auto e = ParseEntryOption("english,selectable,name=English, US=1");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, "english");
  EXPECT_TRUE(e->selectable);
  EXPECT_EQ(e->displayName, "English, US=1");
  e = ParseEntryOption("german,name=Deutsch,selectable");
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->selectable) << "name= takes the rest of the value";
  EXPECT_EQ(e->displayName, "Deutsch,selectable");
  // An entry needs a type before the first comma.
  EXPECT_FALSE(ParseEntryOption(",selectable"));
  // The comma at the end announces an attribute that is empty, and this is refused, not ignored.
  EXPECT_FALSE(ParseEntryOption("english,"));

  struct Case {
    std::string value, type, name, url, release;
  };
  const Case cases[] = {
      {"en=7=https://h/7/files_list.json", "en", "7", "https://h/7/files_list.json", ""},
      {"en=7=https://h/7/files_list.json=live", "en", "7", "https://h/7/files_list.json", "live"},
      {"en=7=https://h/7?rev=2=test", "en", "7", "https://h/7?rev=2", "test"},
      {"en=7=https://h/7?rev=2=", "en", "7", "https://h/7?rev=2", ""},
  };
  for (const Case& c : cases) {
    auto v = ParseVersionOption(c.value);
    ASSERT_TRUE(v) << c.value;
    EXPECT_EQ(v->type, c.type);
    EXPECT_EQ(v->name, c.name);
    EXPECT_EQ(v->url, c.url);
    EXPECT_EQ(v->release, c.release);
  }
  // In turn: no address at all, an empty type, an empty name, and an address that is there but
  // empty.
  for (const char* bad : {"en=7", "=7=https://h", "en==https://h", "en=7="}) EXPECT_FALSE(ParseVersionOption(bad)) << bad;
}

}  // namespace
}  // namespace vxo::publish
