// Chunked downloads against the loopback HTTPS server, bytes counted at the server: a
// file with a published chunk index is fetched by the chunks its installed copy lacks,
// and every case where that does not pay or does not work ends with the whole file,
// never with wrong bytes that passed.
#include <cstring>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "delta/plan.h"
#include "updater/test_site.h"
#include "updater/updater.h"

namespace vxo::updater {
namespace {

using namespace std::chrono_literals;
using testing::Files;
using testing::ReadTree;
using testing::ScriptedFile;
using Reply = vxo::testing::HttpsServer::Reply;
using Request = vxo::testing::HttpsServer::Request;

constexpr size_t kSize = 8 << 20;

std::string randomBytes(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string s(n, '\0');
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = rng();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

// Ten 4 KiB blocks rewritten across the file and 1,000 bytes inserted a little past its
// middle.
std::string edited(std::string s) {
  for (size_t i = 0; i < 10; ++i) s.replace((i + 1) * s.size() / 12, 4096, randomBytes(4096, 100 + i));
  s.insert(s.size() * 55 / 100, randomBytes(1000, 99));
  return s;
}

delta::ChunkIndex indexOf(const std::string& s) {
  delta::IndexBuilder b;
  b.Feed(s);
  return b.Finish();
}

// The bytes of the chunks of `now` that `before` does not have.
uint64_t touchedBytes(const std::string& before, const std::string& now) {
  delta::LocalChunks local;
  local.Add(0, indexOf(before));
  uint64_t n = 0;
  for (const delta::Chunk& c : indexOf(now).chunks) n += local.Find(c) ? 0 : c.length;
  return n;
}

struct Delta : testing::Installer {
  vxo::testing::TempDir dir;
  std::string root = dir / "client";
  std::string before = randomBytes(kSize, 1), now;
  Files v2;
  manifest::Version p2;

  explicit Delta(std::string next) : now(std::move(next)) {
    engine.timing.passPauseStep = 10ms;
    engine.timing.passPauseCap = 30ms;
    site.chunks = true;
    testing::WriteTree(root, {{"Data/big.pak", before}, {"small.txt", "one"}});
    v2 = {{"Data/big.pak", now}, {"small.txt", "two"}};
    p2 = site.Publish("2", v2);
  }
  RunResult Update(bool chunked = true) {
    Options o = testing::InstallOf(root, p2);
    o.MaxRetries = 2;
    o.ChunkedDownloads = chunked;
    return engine.Run(Context::Background(), nullptr, o);
  }
  std::string Published(const std::string& path) const { return site.Published("2", path); }
  // The file list and its signature, as the server sends them.
  long long ListBytes() const {
    return static_cast<long long>(std::filesystem::file_size(site.dir / "pub/2/files_list.json") +
                                  std::filesystem::file_size(site.dir / "pub/2/files_list.json.sig"));
  }
};

TEST(Chunked, ScatteredRewritesAndAnInsertionFetchOnlyTheTouchedChunks) {
  Delta d(edited(randomBytes(kSize, 1)));
  const long long touched = static_cast<long long>(touchedBytes(d.before, d.now));
  ASSERT_LT(touched, static_cast<long long>(kSize / 8));  // the edit leaves most chunks alone
  const long long index = static_cast<long long>(std::filesystem::file_size(d.Published("Data/big.pak.chunks")));
  const long long start = d.site.server.BodyBytesSent();
  RunResult r = d.Update();
  ASSERT_FALSE(r.Err) << r.Err->Message();
  EXPECT_EQ(ReadTree(d.root), d.v2);
  EXPECT_EQ(r.Downloaded, 2);
  EXPECT_EQ(r.BytesDownloaded, static_cast<int64_t>(d.now.size() + 3));
  // The touched chunks, the index, the list and small.txt, and the parts' headers.
  const long long sent = d.site.server.BodyBytesSent() - start;
  EXPECT_GE(sent, touched + index);
  EXPECT_LE(sent, touched + index + d.ListBytes() + 3 + 4096) << "touched " << touched;
  const std::string range = d.site.server.LastHeader("/pub/2/files/Data/big.pak", "Range");
  EXPECT_TRUE(range.starts_with("bytes=") && range.find(',') != std::string::npos) << range;
  EXPECT_EQ(testing::Count(d.site.Log(), "downloaded a file by its changed chunks path=Data/big.pak"), 1)
      << d.site.Log();
  EXPECT_FALSE(std::filesystem::exists(testing::KeptPart(d.root, "Data/big.pak", d.now)));
}

// Where the delta does not pay or the server cannot serve it, the file comes whole.
TEST(Chunked, FallsBackToTheWholeFile) {
  struct Case {
    const char* name;
    bool completelyChanged, noRanges, chunkedOff;
    const char* logged;
  } cases[] = {
      {"a completely changed file", true, false, false, "fetching the changed chunks would not pay"},
      {"a server without ranges", false, true, false, "a chunked download failed; downloading the file whole"},
      {"chunked downloads turned off", false, false, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Delta d(c.completelyChanged ? randomBytes(kSize, 2) : edited(randomBytes(kSize, 1)));
    if (c.noRanges) d.site.server.ServeRanges(false);
    const long long start = d.site.server.BodyBytesSent();
    RunResult r = d.Update(!c.chunkedOff);
    ASSERT_FALSE(r.Err) << r.Err->Message();
    EXPECT_EQ(ReadTree(d.root), d.v2);
    EXPECT_GE(d.site.server.BodyBytesSent() - start, static_cast<long long>(kSize));
    const std::string log = d.site.Log();
    if (c.logged) {
      EXPECT_EQ(testing::Count(log, c.logged), 1) << log;
    }
    EXPECT_EQ(testing::Count(log, "downloaded a file by its changed chunks"), 0);
    EXPECT_EQ(d.site.server.Hits("/pub/2/files/Data/big.pak.chunks"), c.chunkedOff ? 0 : 1);
  }
}

// Indexes and answers that lie: each chunked attempt fails and the file comes whole
// and right.
TEST(Chunked, HostileIndexesAndRangesNeverInstallWrongBytes) {
  enum class Kind { DamagedIndex, MisleadingIndex, WholeForRange, OtherRange, WrongChunk };
  struct Case {
    const char* name;
    Kind kind;
  } cases[] = {
      {"an index that fails its hash check", Kind::DamagedIndex},
      {"a signed index covering the file wrongly", Kind::MisleadingIndex},
      {"the whole file answered to ranges", Kind::WholeForRange},
      {"other ranges answered", Kind::OtherRange},
      {"chunks with wrong bytes", Kind::WrongChunk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Delta d(edited(randomBytes(kSize, 1)));
    const std::string indexPath = d.Published("Data/big.pak.chunks");
    if (c.kind == Kind::DamagedIndex) {
      std::string bytes = vxo::testing::ReadFile(indexPath);
      bytes[40] ^= 1;
      vxo::testing::WriteFile(indexPath, bytes);
    }
    if (c.kind == Kind::MisleadingIndex) {
      // Two chunks of other lengths swapped: the lengths still add up to the file's size,
      // and the list (signed again) names the new index's size and SHA-512.
      delta::ChunkIndex index = indexOf(d.now);
      size_t i = 10;
      while (index.chunks[i].length == index.chunks[i + 1].length) ++i;
      std::swap(index.chunks[i], index.chunks[i + 1]);
      const std::string bytes = delta::EncodeChunkIndex(index);
      vxo::testing::WriteFile(indexPath, bytes);
      hashutil::Hasher h;
      h.Write(bytes);
      const std::string listPath = d.site.dir / "pub/2/files_list.json";
      auto list = nlohmann::json::parse(vxo::testing::ReadFile(listPath));
      for (auto& f : list["files_list"]) {
        if (f["path"] != "Data/big.pak") continue;
        f["chunk_index"]["size"] = bytes.size();
        f["chunk_index"]["hash"] = nlohmann::json::array({{{"type", "SHA-512"}, {"value", h.Sum()}}});
      }
      const std::string doc = list.dump();
      vxo::testing::WriteFile(listPath, doc);
      vxo::testing::WriteFile(listPath + ".sig", publish::Hex(publish::Sign(d.site.seed, doc).value()) + "\n");
    }
    std::optional<ScriptedFile> file;
    if (c.kind == Kind::WholeForRange || c.kind == Kind::OtherRange || c.kind == Kind::WrongChunk) {
      std::string wrong = d.now;
      for (size_t at = 0; at < wrong.size(); at += 4096) wrong[at] ^= 0x5a;
      file.emplace(d.site, "2", "Data/big.pak", [&, wrong](int, const Request& r) -> Reply {
        auto ranged = ScriptedFile::Ranges(r, c.kind == Kind::WrongChunk ? wrong : file->content);
        if (!ranged) return ScriptedFile::Rest(r, file->content, "\"v2\"");  // the whole download
        if (c.kind == Kind::WholeForRange) {
          Reply whole = ScriptedFile::Whole(file->content, "\"v2\"");
          whole.status = 206;
          whole.headers.emplace_back("Content-Range", "bytes 0-" + std::to_string(file->content.size() - 1) + "/" +
                                                          std::to_string(file->content.size()));
          return whole;
        }
        if (c.kind == Kind::OtherRange) {
          Request shifted = r;
          for (auto& [name, value] : shifted.headers) {
            if (name == "Range" || name == "range") value = "bytes=0-99";
          }
          return *ScriptedFile::Ranges(shifted, file->content);
        }
        return *ranged;
      });
    }
    RunResult r = d.Update();
    ASSERT_FALSE(r.Err) << r.Err->Message();
    EXPECT_EQ(ReadTree(d.root), d.v2);
    const std::string log = d.site.Log();
    EXPECT_EQ(testing::Count(log, "a chunked download failed; downloading the file whole path=Data/big.pak"), 1)
        << log;
    EXPECT_EQ(testing::Count(log, "downloaded a file by its changed chunks"), 0);
  }
}

}  // namespace
}  // namespace vxo::updater
