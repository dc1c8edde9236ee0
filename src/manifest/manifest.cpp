#include "manifest/manifest.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/ascii.h"
#include "base/fmt.h"
#include "jsonutil/jsonutil.h"
#include "platform/file_names.h"

namespace vxo::manifest {
namespace {

using jsonutil::Json;

// A SHA-512 digest written out: 64 bytes, two hexadecimal digits each.
constexpr size_t kSHA512Digits = 128;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

const Version* released(const Entry& e, std::string_view channel) {
  for (const Version& v : e.Versions) {
    if (ascii::EqualFold(v.Release, channel)) return &v;
  }
  return nullptr;
}

Result<Version> decodeVersion(const Json& j) {
  constexpr std::string_view where = "version_list.versions";
  Version v;
  if (auto r = jsonutil::ExpectObject(j, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadString(j, "version", v.Name, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadString(j, "url", v.URL, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadString(j, "release", v.Release, where); !r) return Fail(r);
  return v;
}

Result<Entry> decodeEntry(const Json& j) {
  constexpr std::string_view where = "version_list";
  Entry e;
  if (auto r = jsonutil::ExpectObject(j, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadString(j, "type", e.Type, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadBool(j, "selectable", e.Selectable, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadString(j, "selectable_name", e.SelectableName, where); !r) return Fail(r);
  auto list = jsonutil::ReadList(j, "versions", where, [&](const Json& item) -> Result<void> {
    auto v = decodeVersion(item);
    if (!v) return Fail(v);
    e.Versions.push_back(std::move(*v));
    return {};
  });
  if (!list) return Fail(list);
  return e;
}

// "chunk_index": {"url", "size", "hash": [{"type", "value"}]}; absent or null: none.
Result<void> decodeChunkIndex(const Json& file, File& f) {
  constexpr std::string_view at = "files_list.chunk_index";
  const Json* j = jsonutil::Member(file, "chunk_index");
  if (!j) return {};
  if (auto r = jsonutil::ExpectObject(*j, at); !r) return r;
  ChunkIndexRef ref;
  if (auto r = jsonutil::ReadString(*j, "url", ref.URL, at); !r) return r;
  if (auto r = jsonutil::ReadInt64(*j, "size", ref.Size, at); !r) return r;
  auto hashes = jsonutil::ReadList(*j, "hash", at, [&](const Json& item) -> Result<void> {
    constexpr std::string_view where = "files_list.chunk_index.hash";
    Hash h;
    if (auto r = jsonutil::ExpectObject(item, where); !r) return r;
    if (auto r = jsonutil::ReadString(item, "type", h.Type, where); !r) return r;
    if (auto r = jsonutil::ReadString(item, "value", h.Value, where); !r) return r;
    ref.Hashes.push_back(std::move(h));
    return {};
  });
  if (!hashes) return hashes;
  f.ChunkIndex = std::move(ref);
  return {};
}

// A SHA-512 value that can be one: 128 hexadecimal digits.
bool wellFormedSHA512(std::string_view value) {
  return value.size() == kSHA512Digits && std::ranges::all_of(value, isHexDigit);
}

// The chunk index's rules, as the file's own sources': HTTPS, a size, a SHA-512 to
// check it by.
Result<void> validateChunkIndex(const ChunkIndexRef& c, std::string_view path) {
  if (auto r = ValidateHTTPS(c.URL); !r) return Fail(Errorf("file list: %q: chunk index: %w", path, r.error()));
  if (c.Size <= 0) return Fail(Errorf("file list: %q: chunk index: size %d is not a size", path, c.Size));
  const bool checkable = std::ranges::any_of(
      c.Hashes, [](const Hash& h) { return ascii::EqualFold(h.Type, "SHA-512") && wellFormedSHA512(h.Value); });
  if (!checkable) return Fail(Errorf("file list: %q: chunk index: no SHA-512 of 128 hexadecimal digits", path));
  return {};
}

Result<File> decodeFile(const Json& j) {
  constexpr std::string_view where = "files_list";
  File f;
  if (auto r = jsonutil::ExpectObject(j, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadString(j, "path", f.Path, where); !r) return Fail(r);
  if (auto r = jsonutil::ReadInt64(j, "size", f.Size, where); !r) return Fail(r);
  auto hashes = jsonutil::ReadList(j, "hash", where, [&](const Json& item) -> Result<void> {
    constexpr std::string_view at = "files_list.hash";
    Hash h;
    if (auto r = jsonutil::ExpectObject(item, at); !r) return r;
    if (auto r = jsonutil::ReadString(item, "type", h.Type, at); !r) return r;
    if (auto r = jsonutil::ReadString(item, "value", h.Value, at); !r) return r;
    f.Hashes.push_back(std::move(h));
    return {};
  });
  if (!hashes) return Fail(hashes);
  auto readSources = [&](std::string_view key, std::string_view at, bool knownOnly) {
    return jsonutil::ReadList(j, key, where, [&](const Json& item) -> Result<void> {
      Source s;
      if (auto r = jsonutil::ExpectObject(item, at); !r) return r;
      if (auto r = jsonutil::ReadString(item, "url", s.URL, at); !r) return r;
      if (auto r = jsonutil::ReadInt64(item, "size", s.Size, at); !r) return r;
      if (auto r = jsonutil::ReadString(item, "type", s.Type, at); !r) return r;
      if (knownOnly && !s.Type.empty() && !s.IsXZ() && !s.IsZstd()) return {};
      f.Sources.push_back(std::move(s));
      return {};
    });
  };
  if (auto r = readSources("sources", "files_list.sources", false); !r) return Fail(r);
  // Kinds that launchers before zstd took for plain files, where they do not look; a
  // kind this launcher does not know is left for later ones.
  if (auto r = readSources("extra_sources", "files_list.extra_sources", true); !r) return Fail(r);
  if (auto r = decodeChunkIndex(j, f); !r) return Fail(r);
  return f;
}

// Every version's address resolved against the manifest's own.
Result<void> resolveVersions(Manifest& m, std::string_view base) {
  for (Entry& e : m.Entries) {
    for (Version& v : e.Versions) {
      auto url = ResolveReference(base, v.URL);
      if (!url) return Fail(Errorf("manifest: entry %q version %q: %w", e.Type, v.Name, url.error()));
      v.URL = std::move(*url);
    }
  }
  return {};
}

// Every source's address resolved against the file list's own.
Result<void> resolveSources(FileList& list, std::string_view base) {
  for (File& f : list.Files) {
    for (Source& s : f.Sources) {
      auto url = ResolveReference(base, s.URL);
      if (!url) return Fail(Errorf("file list: %q: %w", f.Path, url.error()));
      s.URL = std::move(*url);
    }
    if (f.ChunkIndex) {
      auto url = ResolveReference(base, f.ChunkIndex->URL);
      if (!url) return Fail(Errorf("file list: %q: chunk index: %w", f.Path, url.error()));
      f.ChunkIndex->URL = std::move(*url);
    }
  }
  return {};
}

}  // namespace

const Version* Entry::Live() const { return released(*this, "live"); }
const Version* Entry::Test() const { return released(*this, "test"); }

const Version* Entry::Target(bool useTest) const {
  if (useTest) {
    if (const Version* t = Test()) return t;
  }
  return Live();
}

const Version* Entry::FindVersion(std::string_view name) const {
  for (const Version& v : Versions) {
    if (v.Name == name) return &v;
  }
  return nullptr;
}

Result<void> Manifest::Validate() const {
  if (Entries.empty()) return Fail(Error("manifest: no entries"));
  for (size_t i = 0; i < Entries.size(); ++i) {
    const Entry& e = Entries[i];
    if (e.Type.empty()) return Fail(Errorf("manifest: entry %d has no type", i));
    for (size_t j = 0; j < e.Versions.size(); ++j) {
      const Version& v = e.Versions[j];
      if (v.Name.empty()) return Fail(Errorf("manifest: entry %q version %d has no version string", e.Type, j));
      if (auto r = ValidateHTTPS(v.URL); !r) {
        return Fail(Errorf("manifest: entry %q version %q: %w", e.Type, v.Name, r.error()));
      }
    }
  }
  return {};
}

const Entry* Manifest::FindEntry(std::string_view type) const {
  for (const Entry& e : Entries) {
    if (ascii::EqualFold(e.Type, type)) return &e;
  }
  return nullptr;
}

const Entry* Manifest::DefaultEntry() const {
  for (const Entry& e : Entries) {
    if (e.Selectable) return &e;
  }
  return nullptr;
}

const Entry* Manifest::UpdaterEntry() const { return FindEntry("updater"); }

bool Source::IsXZ() const { return ascii::EqualFold(Type, "xz"); }
bool Source::IsZstd() const { return ascii::EqualFold(Type, "zstd"); }

int64_t File::MaxTransferred(const Source& source) const {
  if (!source.IsXZ() && !source.IsZstd()) return Size;
  return source.Size > 0 ? source.Size : Size + Size / 64 + 65536;
}

bool File::MatchesHash(std::string_view digest) const {
  for (const Hash& h : Hashes) {
    if (ascii::EqualFold(h.Type, "SHA-512") && ascii::EqualFold(h.Value, digest)) return true;
  }
  return false;
}

bool ChunkIndexRef::MatchesHash(std::string_view digest) const {
  return std::ranges::any_of(
      Hashes, [&](const Hash& h) { return ascii::EqualFold(h.Type, "SHA-512") && ascii::EqualFold(h.Value, digest); });
}

bool File::Same(const File& other) const {
  if (Path != other.Path || Size != other.Size || Hashes.empty() || other.Hashes.empty()) return false;
  for (const Hash& h : Hashes) {
    if (!other.MatchesHash(h.Value)) return false;
  }
  return true;
}

Result<void> FileList::Validate() {
  return Validate(platform::kWindowsNames ? NameRules::Windows : NameRules::Portable);
}

Result<void> FileList::Validate(NameRules rules) {
  // Two entries for one path would race each other on disk; "x" and "x/y" would need
  // "x" to be a file and a folder at once. Either is refused before anything is
  // installed. On Windows paths are one when they differ only in case: they are
  // compared by their folded form. Views into the files' paths, which stay where they
  // are during the loop.
  const bool windows = rules == NameRules::Windows;
  auto keyOf = [&](std::string_view path) { return windows ? WindowsFolded(path) : std::string(path); };
  std::unordered_map<std::string, std::string_view> seen;     // key -> the path listed
  std::unordered_map<std::string, std::string_view> folders;  // folder's key -> the first file in it
  seen.reserve(Files.size());
  for (size_t i = 0; i < Files.size(); ++i) {
    File& f = Files[i];
    auto path = NormalizePath(f.Path);
    if (!path) return Fail(Errorf("file list: entry %d: %w", i, path.error()));
    f.Path = std::move(*path);
    const std::string_view p = f.Path;
    if (windows) {
      if (std::string problem = WindowsNameProblem(p); !problem.empty()) {
        return Fail(Errorf("file list: %q cannot be a file on Windows: %s", p, problem));
      }
    }
    const std::string key = keyOf(p);
    if (auto [at, added] = seen.try_emplace(key, p); !added) {
      if (at->second == p) return Fail(Errorf("file list: %q is listed twice", p));
      return Fail(Errorf("file list: %q and %q differ only in letter case, and are one file on Windows", at->second, p));
    }
    if (auto in = folders.find(key); in != folders.end()) {
      return Fail(Errorf("file list: %q is listed as a file and as the folder of %q", p, in->second));
    }
    for (size_t slash = p.find('/'); slash != std::string_view::npos; slash = p.find('/', slash + 1)) {
      std::string folder = keyOf(p.substr(0, slash));
      if (auto file = seen.find(folder); file != seen.end()) {
        return Fail(Errorf("file list: %q is listed as a file and as the folder of %q", file->second, p));
      }
      folders.try_emplace(std::move(folder), p);
    }
    if (f.Size < 0) return Fail(Errorf("file list: %q has a negative size (%d)", p, f.Size));
    if (f.Hashes.empty()) return Fail(Errorf("file list: %q has no hash and could never be verified", p));
    // Other digest types are let through (they never match); a SHA-512 that cannot be a
    // SHA-512, or none at all, would have the file downloaded again on every check.
    bool checkable = false;
    for (const Hash& h : f.Hashes) {
      if (!ascii::EqualFold(h.Type, "SHA-512")) continue;
      if (h.Value.size() != kSHA512Digits || !std::ranges::all_of(h.Value, isHexDigit)) {
        return Fail(Errorf("file list: %q: SHA-512 value %q is not %d hexadecimal digits", p, h.Value, kSHA512Digits));
      }
      checkable = true;
    }
    if (!checkable) return Fail(Errorf("file list: %q has no SHA-512 hash and could never be verified", p));
    if (f.Sources.empty()) return Fail(Errorf("file list: %q has no download source", p));
    for (const Source& s : f.Sources) {
      if (auto r = ValidateHTTPS(s.URL); !r) return Fail(Errorf("file list: %q: %w", p, r.error()));
    }
    if (f.ChunkIndex) {
      if (auto r = validateChunkIndex(*f.ChunkIndex, p); !r) return Fail(r);
    }
  }
  return {};
}

Result<void> FileList::CheckFor(std::string_view type, std::string_view version) const {
  if (!Type.empty() && !ascii::EqualFold(Type, type)) {
    return Fail(Errorf("the file list is for type %q, not %q", Type, type));
  }
  if (!Version.empty() && Version != version) {
    return Fail(Errorf("the file list is for version %s, not %s", Version, version));
  }
  return {};
}

std::unordered_map<std::string_view, const File*> FileList::ByPath() const {
  std::unordered_map<std::string_view, const File*> index;
  index.reserve(Files.size());
  for (const File& f : Files) index.insert_or_assign(f.Path, &f);
  return index;
}

Result<Manifest> ParseManifest(std::string_view document, std::string_view base) {
  auto doc = jsonutil::ParseFirst(document);
  if (!doc) return Fail(Errorf("manifest: %w", doc.error()));
  Manifest m;
  auto decoded = [&]() -> Result<void> {
    if (auto r = jsonutil::ExpectObject(*doc, "manifest"); !r) return r;
    if (auto r = jsonutil::ReadString(*doc, "issued", m.Issued, ""); !r) return r;
    return jsonutil::ReadList(*doc, "version_list", "", [&](const Json& item) -> Result<void> {
      auto e = decodeEntry(item);
      if (!e) return Fail(e);
      m.Entries.push_back(std::move(*e));
      return {};
    });
  }();
  if (!decoded) return Fail(Errorf("manifest: %w", decoded.error()));
  if (!base.empty()) {
    if (auto r = resolveVersions(m, base); !r) return Fail(r);
  }
  if (auto r = m.Validate(); !r) return Fail(r);
  if (!m.Issued.empty()) {
    if (auto t = ParseIssued(m.Issued); !t) return Fail(Errorf("manifest: %w", t.error()));
  }
  return m;
}

Result<FileList> ParseFileList(std::string_view document, std::string_view base) {
  auto doc = jsonutil::ParseFirst(document);
  if (!doc) return Fail(Errorf("file list: %w", doc.error()));
  FileList list;
  auto decoded = [&]() -> Result<void> {
    if (auto r = jsonutil::ExpectObject(*doc, "file list"); !r) return r;
    // Any other signed document (a manifest, say) would otherwise read as an empty
    // list, and installing it would delete the whole client.
    const Json* files = jsonutil::Member(*doc, "files_list");
    if (!files) return Fail(Error(R"(the document has no "files_list"; it is not a file list)"));
    if (files->is_array()) list.Files.reserve(files->size());
    if (auto r = jsonutil::ReadString(*doc, "type", list.Type, ""); !r) return r;
    if (auto r = jsonutil::ReadString(*doc, "version", list.Version, ""); !r) return r;
    return jsonutil::ReadList(*doc, "files_list", "", [&](const Json& item) -> Result<void> {
      auto f = decodeFile(item);
      if (!f) return Fail(f);
      list.Files.push_back(std::move(*f));
      return {};
    });
  }();
  if (!decoded) return Fail(Errorf("file list: %w", decoded.error()));
  if (!base.empty()) {
    if (auto r = resolveSources(list, base); !r) return Fail(r);
  }
  if (auto r = list.Validate(); !r) return Fail(r);
  return list;
}

}  // namespace vxo::manifest
