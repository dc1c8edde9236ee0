// The file record (digests as bytes, sources with their kind) and the file list's checks.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "base/ascii.h"
#include "base/fmt.h"
#include "manifest/file_list_check.h"
#include "manifest/manifest.h"
#include "platform/file_names.h"

namespace vxo::manifest {
namespace {

// A SHA-512 digest written out: 64 bytes, two hexadecimal digits each.
constexpr size_t kSHA512Digits = 128;

// Each byte's value as a hexadecimal digit, or 0xFF: a list holds a digest per file, and
// a branch per digit would be a tenth of reading it.
constexpr std::array<uint8_t, 256> kHexValue = [] {
  std::array<uint8_t, 256> t{};
  t.fill(0xFF);
  for (int c = 0; c < 10; ++c) t['0' + c] = static_cast<uint8_t>(c);
  for (int c = 0; c < 6; ++c) t['a' + c] = t['A' + c] = static_cast<uint8_t>(10 + c);
  return t;
}();

// The files seen so far, found by key: open addressing over indexes into the caller's
// keys. A list holds 100,000 paths, and a node per path, reached through a pointer, is
// most of the time a node-based map would take to check them.
class SeenKeys {
 public:
  explicit SeenKeys(size_t files) {
    size_t capacity = 16;
    while (capacity < files * 2) capacity *= 2;
    slots_.assign(capacity, kEmpty);
  }

  // Records file `index` under `key`, unless a file was recorded under it already: then
  // that file's index.
  template <class KeyOf>
  std::optional<size_t> Insert(size_t index, std::string_view key, const KeyOf& keyOf) {
    const size_t mask = slots_.size() - 1;
    for (size_t at = std::hash<std::string_view>{}(key) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == kEmpty) {
        slots_[at] = static_cast<uint32_t>(index);
        return std::nullopt;
      }
      if (keyOf(slots_[at]) == key) return slots_[at];
    }
  }

  template <class KeyOf>
  std::optional<size_t> Find(std::string_view key, const KeyOf& keyOf) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = std::hash<std::string_view>{}(key) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == kEmpty) return std::nullopt;
      if (keyOf(slots_[at]) == key) return slots_[at];
    }
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  std::vector<uint32_t> slots_;
};

// The chunk index's rules, as the file's own sources': HTTPS, a size, a SHA-512 to
// check it by (the reader keeps only well-formed ones).
Result<void> validateChunkIndex(const ChunkIndexRef& c, std::string_view path) {
  if (auto r = ValidateHTTPS(c.URL); !r) return Fail(Errorf("file list: %q: chunk index: %w", path, r.error()));
  if (c.Size <= 0) return Fail(Errorf("file list: %q: chunk index: size %d is not a size", path, c.Size));
  if (c.Hashes.SHA512Count() == 0) {
    return Fail(Errorf("file list: %q: chunk index: no SHA-512 of 128 hexadecimal digits", path));
  }
  return {};
}

}  // namespace

std::optional<Digest> ParseDigest(std::string_view hex) {
  if (hex.size() != kSHA512Digits) return std::nullopt;
  Digest d;
  unsigned bad = 0;
  for (size_t i = 0; i < d.size(); ++i) {
    const uint8_t hi = kHexValue[static_cast<unsigned char>(hex[2 * i])];
    const uint8_t lo = kHexValue[static_cast<unsigned char>(hex[2 * i + 1])];
    bad |= hi | lo;
    d[i] = static_cast<uint8_t>(hi << 4 | (lo & 15));
  }
  if (bad & 0xF0) return std::nullopt;
  return d;
}

std::string FormatDigest(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(kSHA512Digits, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 15];
  }
  return out;
}

FileHashes::FileHashes(std::initializer_list<Digest> sha512) {
  for (const Digest& d : sha512) Add(d);
}

void FileHashes::Add(const Digest& sha512) {
  if (count_ == 0) {
    first_ = sha512;
  } else {
    more_.push_back(sha512);
  }
  ++count_;
}

bool FileHashes::Contains(const Digest& sha512) const {
  if (count_ == 0) return false;
  if (first_ == sha512) return true;
  for (const Digest& d : more_) {
    if (d == sha512) return true;
  }
  return false;
}

SourceKind SourceKindOf(std::string_view type) {
  if (ascii::EqualFold(type, "xz")) return SourceKind::XZ;
  if (ascii::EqualFold(type, "zstd")) return SourceKind::Zstd;
  return SourceKind::Plain;
}

std::string_view Source::TypeName() const {
  switch (Kind) {
    case SourceKind::XZ: return "xz";
    case SourceKind::Zstd: return "zstd";
    case SourceKind::Plain: break;
  }
  return "";
}

int64_t File::MaxTransferred(const Source& source) const {
  if (source.Kind == SourceKind::Plain) return Size;
  return source.Size > 0 ? source.Size : Size + Size / 64 + 65536;
}

bool File::MatchesHash(std::string_view digest) const {
  auto d = ParseDigest(digest);
  return d && Hashes.Contains(*d);
}

bool ChunkIndexRef::MatchesHash(std::string_view digest) const {
  auto d = ParseDigest(digest);
  return d && Hashes.Contains(*d);
}

std::string File::SHA512() const { return Hashes.SHA512Count() > 0 ? FormatDigest(Hashes.SHA512(0)) : ""; }

bool File::Same(const File& other) const {
  if (Path != other.Path || Size != other.Size || Hashes.Empty() || other.Hashes.Empty()) return false;
  // A digest of another type is never matched by the other file's SHA-512s.
  if (Hashes.OtherCount() > 0) return false;
  for (size_t i = 0; i < Hashes.SHA512Count(); ++i) {
    if (!other.Hashes.Contains(Hashes.SHA512(i))) return false;
  }
  return true;
}

Result<void> FileList::Validate() {
  return Validate(platform::kWindowsNames ? NameRules::Windows : NameRules::Portable);
}

Result<void> FileList::Validate(NameRules rules) { return validateFiles(*this, rules, std::nullopt); }

Result<void> validateFiles(FileList& list, NameRules rules, const std::optional<MalformedDigest>& malformed) {
  // Two entries for one path would race each other on disk; "x" and "x/y" would need
  // "x" to be a file and a folder at once. Either is refused before anything is
  // installed. On Windows paths are one when they differ only in case: they are
  // compared by their folded form. Keys are views into the files' paths (or, on
  // Windows, into their folded forms), which stay where they are during the loop.
  const bool windows = rules == NameRules::Windows;
  std::vector<File>& files = list.Files;
  std::vector<std::string> folded(windows ? files.size() : 0);
  if (files.size() >= UINT32_MAX) return Fail(Errorf("file list: %d files are more than a list may hold", files.size()));
  auto keyOf = [&](size_t i) -> std::string_view { return windows ? std::string_view(folded[i]) : files[i].Path; };
  SeenKeys seen(files.size());
  std::unordered_map<std::string_view, std::string_view> folders;  // folder's key -> the first file in it
  std::string_view lastFolder;  // the key of the previous file's folder
  bool lastFolderSet = false;
  for (size_t i = 0; i < files.size(); ++i) {
    File& f = files[i];
    if (!isNormalPath(f.Path)) {
      auto path = NormalizePath(f.Path);
      if (!path) return Fail(Errorf("file list: entry %d: %w", i, path.error()));
      f.Path = std::move(*path);
    }
    const std::string_view p = f.Path;
    std::string_view key = p;
    if (windows) {
      if (std::string problem = WindowsNameProblem(p); !problem.empty()) {
        return Fail(Errorf("file list: %q cannot be a file on Windows: %s", p, problem));
      }
      folded[i] = WindowsFolded(p);
      key = folded[i];
    }
    if (auto earlier = seen.Insert(i, key, keyOf)) {
      const std::string_view first = files[*earlier].Path;
      if (first == p) return Fail(Errorf("file list: %q is listed twice", p));
      return Fail(Errorf("file list: %q and %q differ only in letter case, and are one file on Windows", first, p));
    }
    if (auto in = folders.find(key); in != folders.end()) {
      return Fail(Errorf("file list: %q is listed as a file and as the folder of %q", p, in->second));
    }
    // Folding keeps every "/" where it was, so a folder's key is a prefix of the file's.
    // Files of one folder usually follow each other: the folders of the previous one were
    // checked and recorded already (a file added since is never a folder of its own).
    const size_t lastSlash = key.rfind('/');
    const std::string_view folder = lastSlash == std::string_view::npos ? std::string_view() : key.substr(0, lastSlash);
    if (!lastFolderSet || folder != lastFolder) {
      for (size_t slash = key.find('/'); slash != std::string_view::npos; slash = key.find('/', slash + 1)) {
        const std::string_view prefix = key.substr(0, slash);
        if (auto file = seen.Find(prefix, keyOf)) {
          return Fail(Errorf("file list: %q is listed as a file and as the folder of %q", files[*file].Path, p));
        }
        folders.try_emplace(prefix, p);
      }
      lastFolder = folder;
      lastFolderSet = true;
    }
    if (f.Size < 0) return Fail(Errorf("file list: %q has a negative size (%d)", p, f.Size));
    const bool malformedHere = malformed && malformed->file == i;
    if (f.Hashes.Empty() && !malformedHere) {
      return Fail(Errorf("file list: %q has no hash and could never be verified", p));
    }
    // Other digest types are let through (they never match); a SHA-512 that cannot be a
    // SHA-512, or none at all, would have the file downloaded again on every check.
    if (malformedHere) {
      return Fail(Errorf("file list: %q: SHA-512 value %q is not %d hexadecimal digits", p, malformed->value,
                         kSHA512Digits));
    }
    if (f.Hashes.SHA512Count() == 0) {
      return Fail(Errorf("file list: %q has no SHA-512 hash and could never be verified", p));
    }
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

}  // namespace vxo::manifest
