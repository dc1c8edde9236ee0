// files: one version of the client, copied (and optionally xz- and zstd-compressed) beside a
// signed file list that names every file's size, SHA-512 and download addresses.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "atomic_file.h"
#include "base/filepath.h"
#include "base/fmt.h"
#include "chunk_indexer.h"
#include "client_tree.h"
#include "commands.h"
#include "delta/chunk_index.h"
#include "documents.h"
#include "hashutil/hashutil.h"
#include "manifest/manifest.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "signed_document.h"
#include "url_path.h"
#include "wording.h"
#include "xz_encoder.h"
#include "zstd_encoder.h"

namespace vxo::publish {
namespace {

struct Totals {
  int64_t files = 0, bytes = 0, xzBytes = 0, zstdBytes = 0, indexes = 0, indexBytes = 0;
};

// Files smaller than this are downloaded whole: their chunk index and the requests of a
// delta would save too little. At 256 KiB a file has four chunks on average, and a
// change that touches one of them still fetches less than half of it (the launcher's
// rule for a delta that pays).
constexpr uint64_t kChunkIndexThreshold = 256 << 10;
constexpr std::string_view kChunkIndexSuffix = ".chunks";

// A compressed copy being written beside the plain one: its file, its encoder and the
// bytes it has come to.
struct PackedCopy {
  std::optional<AtomicFile> file;
  std::function<Result<void>(std::string_view)> write;
  std::function<Result<void>()> finish;
  int64_t size = 0;
};

// Starts the copy at `path` with an encoder made by `start` (given the copy's sink).
template <class Encoder, class Start>
Result<void> startCopy(PackedCopy& copy, const std::string& path, Start start) {
  auto file = AtomicFile::Create(path);
  if (!file) return Fail(file);
  copy.file = std::move(*file);
  auto enc = start([&copy](std::string_view bytes) {
    copy.size += static_cast<int64_t>(bytes.size());
    return copy.file->Write(bytes);
  });
  if (!enc) return Fail(enc);
  auto shared = std::make_shared<Encoder>(std::move(*enc));
  copy.write = [shared](std::string_view data) { return shared->Write(data); };
  copy.finish = [shared] { return shared->Finish(); };
  return {};
}

// The name becomes both a folder and a URL segment, so a separator, "." or ".." would place the
// output elsewhere: "1/2" is refused, "4.0.5" passes.
Result<void> checkVersionName(std::string_view name) {
  // Reading as unsigned char keeps UTF-8 bytes from 0x80 up from turning negative and counting as
  // control characters.
  bool control = std::ranges::any_of(name, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos || control) {
    return Fail(Errorf("files: --version %q must be a single folder name", name));
  }
  return {};
}

Result<void> checkBaseURL(std::string_view url) {
  if (url.empty()) return {};  // addresses relative to the file list
  if (auto r = manifest::ValidateHTTPS(url); !r) return Fail(Errorf("files: --base-url: %w", r.error()));
  std::string_view rest = url.substr(std::string_view("https://").size());
  if (rest.empty() || rest.front() == '/') return Fail(Errorf("files: --base-url %q has no host", url));
  if (url.find_first_of("?#") != std::string_view::npos) {
    return Fail(Errorf("files: --base-url %q must not have a query or fragment", url));
  }
  return {};
}

// Reading the client while writing into it would publish the tool's own output.
Result<void> checkFolders(const FilesCommand& c, const std::string& versionDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path client = fs::weakly_canonical(platform::FsPath(c.client), ec);
  if (ec) return Fail(Errorf("files: client folder %s: %s", c.client, ec.message()));
  fs::path out = fs::weakly_canonical(platform::FsPath(c.out), ec);
  if (ec) return Fail(Errorf("files: output folder %s: %s", c.out, ec.message()));
  fs::path version = out / platform::FsPath(c.version);
  auto inside = [](const fs::path& p, const fs::path& dir) {
    auto rel = p.lexically_relative(dir);
    return !rel.empty() && *rel.begin() != "..";
  };
  if (inside(out, client)) return Fail(Errorf("files: the output folder %s is inside the client folder", c.out));
  if (inside(client, version)) return Fail(Errorf("files: the client folder %s is inside the output %s", c.client, versionDir));
  return {};
}

// The copies written beside a file (<path>.xz, <path>.zst, <path>.chunks) must not land
// on another client file.
Result<void> checkCopyNames(const std::vector<ClientFile>& files, std::string_view kind, std::string_view ext) {
  std::set<std::string_view> paths;
  for (const ClientFile& f : files) paths.insert(f.path);
  for (const ClientFile& f : files) {
    const std::string copy = f.path + std::string(ext);
    if (paths.contains(copy)) return Fail(Errorf("files: the %s of %q would replace the client file %q", kind, f.path, copy));
  }
  return {};
}

// Copies one file in a single pass: the bytes that are hashed and counted are the
// bytes that are written, even if the client file changes meanwhile.
Result<manifest::File> publishFile(const ClientFile& f, const std::string& filesDir, const std::string& urlBase,
                                   bool xz, bool zstd, bool chunks, std::vector<char>& buf, Totals& totals) {
  const std::string dest = filesDir + "/" + f.path;
  if (auto r = platform::MkdirAll(filepath::Dir(dest)); !r) return Fail(r);
  auto source = platform::OpenRead(f.source);
  if (!source) return Fail(source);

  auto plain = AtomicFile::Create(dest);
  if (!plain) return Fail(plain);
  auto info = platform::Inspect(source->get(), f.source);
  // Cut from the same read as the copy and the SHA-512 (on a thread of its own), so the
  // index describes the bytes the list names.
  std::optional<ChunkIndexer> index;
  if (chunks && info && info->size >= kChunkIndexThreshold) index.emplace();
  PackedCopy xzCopy, zstdCopy;
  if (xz) {
    auto started = startCopy<XzEncoder>(xzCopy, dest + ".xz", [&](XzEncoder::Sink sink) {
      return XzEncoder::Create(std::move(sink), info ? info->size : 0);
    });
    if (!started) return Fail(started);
  }
  if (zstd) {
    auto started = startCopy<ZstdEncoder>(zstdCopy, dest + ".zst", [&](ZstdEncoder::Sink sink) {
      return ZstdEncoder::Create(std::move(sink), info ? std::optional<uint64_t>(info->size) : std::nullopt);
    });
    if (!started) return Fail(started);
  }
  PackedCopy* copies[] = {&xzCopy, &zstdCopy};

  hashutil::Hasher hash;
  int64_t size = 0;
  for (;;) {
    auto n = platform::ReadSome(source->get(), buf.data(), buf.size(), f.source);
    if (!n) return Fail(n);
    if (*n == 0) break;
    std::string_view chunk(buf.data(), *n);
    hash.Write(chunk);
    if (index) index->Feed(chunk);
    size += static_cast<int64_t>(*n);
    if (auto r = plain->Write(chunk); !r) return Fail(r);
    for (PackedCopy* c : copies) {
      if (!c->file) continue;
      if (auto r = c->write(chunk); !r) return Fail(Errorf("%s: %w", dest, r.error()));
    }
  }
  for (PackedCopy* c : copies) {
    if (!c->file) continue;
    if (auto r = c->finish(); !r) return Fail(Errorf("%s: %w", dest, r.error()));
  }
  std::optional<AtomicFile> indexFile;
  std::string indexBytes;
  if (index) {
    indexBytes = delta::EncodeChunkIndex(index->Finish());
    auto file = AtomicFile::Create(dest + std::string(kChunkIndexSuffix));
    if (!file) return Fail(file);
    indexFile = std::move(*file);
    if (auto r = indexFile->Write(indexBytes); !r) return Fail(r);
  }
  if (auto r = plain->Commit(); !r) return Fail(r);
  for (PackedCopy* c : copies) {
    if (!c->file) continue;
    if (auto r = c->file->Commit(); !r) return Fail(r);
  }
  if (indexFile) {
    if (auto r = indexFile->Commit(); !r) return Fail(r);
  }

  const std::string url = urlBase + EscapePath(f.path);
  auto digest = manifest::ParseDigest(hash.Sum());
  if (!digest) return Fail(Errorf("%s: the digest %q is not a SHA-512", f.path, hash.Sum()));
  manifest::File out{.Path = f.path, .Size = size, .Hashes = {*digest}, .Sources = {}};
  if (indexFile) {
    hashutil::Hasher indexHash;
    indexHash.Write(indexBytes);
    auto indexDigest = manifest::ParseDigest(indexHash.Sum());
    if (!indexDigest) return Fail(Errorf("%s: the digest %q is not a SHA-512", f.path, indexHash.Sum()));
    out.ChunkIndex = manifest::ChunkIndexRef{.URL = url + std::string(kChunkIndexSuffix),
                                             .Size = static_cast<int64_t>(indexBytes.size()),
                                             .Hashes = {*indexDigest}};
    totals.indexes++;
    totals.indexBytes += static_cast<int64_t>(indexBytes.size());
  }
  // The file list puts a zstd source under "extra_sources" (documents.h).
  if (zstd) out.Sources.push_back({.URL = url + ".zst", .Size = zstdCopy.size, .Kind = manifest::SourceKind::Zstd});
  if (xz) out.Sources.push_back({.URL = url + ".xz", .Size = xzCopy.size, .Kind = manifest::SourceKind::XZ});
  out.Sources.push_back({.URL = url, .Size = size});
  totals.files++;
  totals.bytes += size;
  totals.xzBytes += xzCopy.size;
  totals.zstdBytes += zstdCopy.size;
  return out;
}

}  // namespace

Result<std::string> Execute(const FilesCommand& c) {
  if (auto r = checkVersionName(c.version); !r) return Fail(r);
  if (auto r = checkBaseURL(c.baseURL); !r) return Fail(r);
  const std::string versionDir = c.out + "/" + c.version;
  const std::string filesDir = versionDir + "/files";
  // Without a base address the sources are written relative to the file list
  // ("files/Data/a.pak"), and the list's address is printed relative to OUT, where the
  // manifest usually lies ("7/files_list.json").
  const std::string versionURL = (c.baseURL.empty() ? "" : c.baseURL + "/") + EscapeSegment(c.version);
  const std::string filesURL = c.baseURL.empty() ? "files/" : versionURL + "/files/";
  if (auto r = checkFolders(c, versionDir); !r) return Fail(r);
  auto key = LoadSigningKey(c.key);
  if (!key) return Fail(key);
  auto files = ListClientFiles(c.client);
  if (!files) return Fail(files);
  for (auto [on, kind, ext] : {std::tuple{c.xz, "xz copy", ".xz"}, std::tuple{c.zstd, "zstd copy", ".zst"},
                                std::tuple{c.chunks, "chunk index", kChunkIndexSuffix.data()}}) {
    if (!on) continue;
    if (auto r = checkCopyNames(*files, kind, ext); !r) return Fail(r);
  }

  if (auto r = platform::MkdirAll(filesDir); !r) return Fail(Errorf("files: %w", r.error()));
  manifest::FileList list;
  list.Type = c.type;
  list.Version = c.version;
  Totals totals;
  std::vector<char> buf(1 << 20);
  for (const ClientFile& f : *files) {
    auto published = publishFile(f, filesDir, filesURL, c.xz, c.zstd, c.chunks, buf, totals);
    if (!published) return Fail(Errorf("files: %w", published.error()));
    list.Files.push_back(std::move(*published));
  }

  auto document = EncodeFileList(list);
  if (!document) return Fail(Errorf("files: %w", document.error()));
  // Read back as a launcher reads it from where it is served (any HTTPS address will do
  // for addresses relative to it).
  const std::string servedAt = c.baseURL.empty() ? std::string(kAnyServedAt) + versionURL + "/files_list.json" : "";
  if (auto parsed = manifest::ParseFileList(*document, servedAt); !parsed) return Fail(parsed);
  const std::string listPath = versionDir + "/files_list.json";
  if (auto r = WriteSignedDocument(listPath, *document, *key); !r) return Fail(Errorf("files: %w", r.error()));

  std::string report = versionURL + "/files_list.json\n";
  report += Sprintf("wrote %s (%s) to %s\n", Count(totals.files, "file", "files"),
                    Count(totals.bytes, "byte", "bytes"), filesDir);
  if (c.xz) {
    report += Sprintf("wrote %s (%s) to %s\n", Count(totals.files, "xz copy", "xz copies"),
                      Count(totals.xzBytes, "byte", "bytes"), filesDir);
  }
  if (c.zstd) {
    report += Sprintf("wrote %s (%s) to %s\n", Count(totals.files, "zstd copy", "zstd copies"),
                      Count(totals.zstdBytes, "byte", "bytes"), filesDir);
  }
  if (c.chunks) {
    report += Sprintf("wrote %s (%s) to %s\n", Count(totals.indexes, "chunk index", "chunk indexes"),
                      Count(totals.indexBytes, "byte", "bytes"), filesDir);
  }
  report += Sprintf("wrote %s\nwrote %s.sig\n", listPath, listPath);
  return report;
}

}  // namespace vxo::publish
