// files: one version of the client, copied (and optionally xz-compressed) beside a
// signed file list that names every file's size, SHA-512 and download addresses.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "atomic_file.h"
#include "base/filepath.h"
#include "base/fmt.h"
#include "client_tree.h"
#include "commands.h"
#include "documents.h"
#include "hashutil/hashutil.h"
#include "manifest/manifest.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "signed_document.h"
#include "url_path.h"
#include "wording.h"
#include "xz_encoder.h"

namespace vxo::publish {
namespace {

struct Totals {
  int64_t files = 0, bytes = 0, xzBytes = 0;
};

Result<void> checkVersionName(std::string_view name) {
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

Result<void> checkXzNames(const std::vector<ClientFile>& files) {
  std::set<std::string_view> paths;
  for (const ClientFile& f : files) paths.insert(f.path);
  for (const ClientFile& f : files) {
    if (paths.contains(f.path + ".xz")) {
      return Fail(Errorf("files: the xz copy of %q would replace the client file %q", f.path, f.path + ".xz"));
    }
  }
  return {};
}

// Copies one file in a single pass: the bytes that are hashed and counted are the
// bytes that are written, even if the client file changes meanwhile.
Result<manifest::File> publishFile(const ClientFile& f, const std::string& filesDir, const std::string& urlBase,
                                   bool xz, std::vector<char>& buf, Totals& totals) {
  const std::string dest = filesDir + "/" + f.path;
  if (auto r = platform::MkdirAll(filepath::Dir(dest)); !r) return Fail(r);
  auto source = platform::OpenRead(f.source);
  if (!source) return Fail(source);

  auto plain = AtomicFile::Create(dest);
  if (!plain) return Fail(plain);
  std::optional<AtomicFile> packed;
  std::optional<XzEncoder> encoder;
  int64_t packedSize = 0;
  if (xz) {
    auto file = AtomicFile::Create(dest + ".xz");
    if (!file) return Fail(file);
    packed = std::move(*file);
    auto info = platform::Inspect(source->get(), f.source);
    uint64_t size = info ? info->size : 0;
    auto enc = XzEncoder::Create(
        [&](std::string_view bytes) {
          packedSize += static_cast<int64_t>(bytes.size());
          return packed->Write(bytes);
        },
        size);
    if (!enc) return Fail(enc);
    encoder = std::move(*enc);
  }

  hashutil::Hasher hash;
  int64_t size = 0;
  for (;;) {
    auto n = platform::ReadSome(source->get(), buf.data(), buf.size(), f.source);
    if (!n) return Fail(n);
    if (*n == 0) break;
    std::string_view chunk(buf.data(), *n);
    hash.Write(chunk);
    size += static_cast<int64_t>(*n);
    if (auto r = plain->Write(chunk); !r) return Fail(r);
    if (encoder) {
      if (auto r = encoder->Write(chunk); !r) return Fail(Errorf("%s: %w", dest, r.error()));
    }
  }
  if (encoder) {
    if (auto r = encoder->Finish(); !r) return Fail(Errorf("%s: %w", dest, r.error()));
  }
  if (auto r = plain->Commit(); !r) return Fail(r);
  if (packed) {
    if (auto r = packed->Commit(); !r) return Fail(r);
  }

  const std::string url = urlBase + EscapePath(f.path);
  auto digest = manifest::ParseDigest(hash.Sum());
  if (!digest) return Fail(Errorf("%s: the digest %q is not a SHA-512", f.path, hash.Sum()));
  manifest::File out{.Path = f.path, .Size = size, .Hashes = {*digest}, .Sources = {}};
  if (xz) out.Sources.push_back({.URL = url + ".xz", .Size = packedSize, .Kind = manifest::SourceKind::XZ});
  out.Sources.push_back({.URL = url, .Size = size});
  totals.files++;
  totals.bytes += size;
  totals.xzBytes += packedSize;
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
  if (c.xz) {
    if (auto r = checkXzNames(*files); !r) return Fail(r);
  }

  if (auto r = platform::MkdirAll(filesDir); !r) return Fail(Errorf("files: %w", r.error()));
  manifest::FileList list;
  list.Type = c.type;
  list.Version = c.version;
  Totals totals;
  std::vector<char> buf(1 << 20);
  for (const ClientFile& f : *files) {
    auto published = publishFile(f, filesDir, filesURL, c.xz, buf, totals);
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
  report += Sprintf("wrote %s\nwrote %s.sig\n", listPath, listPath);
  return report;
}

}  // namespace vxo::publish
