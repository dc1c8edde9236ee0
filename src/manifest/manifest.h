// The documents the operators publish: the manifest (content types and their
// versions) and the file list of one version (every client file with its size,
// SHA-512 and download sources), their validation, lookups and path rules.
// Signatures live in sign.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"

namespace vxo::manifest {

// One published version of a content type.
struct Version {
  std::string Name;     // "version": compared byte for byte
  std::string URL;      // "url": the version's file list, HTTPS
  std::string Release;  // "release": "live", "test" (any case) or empty
};

// One content type.
struct Entry {
  std::string Type;  // "type": looked up without regard to case
  bool Selectable = false;
  std::string SelectableName;
  std::vector<Version> Versions;

  // The first version released as "live" / "test" (any case), or nullptr.
  const Version* Live() const;
  const Version* Test() const;
  // The test version when asked for one and published, else the live one.
  const Version* Target(bool useTest) const;
  // The first version named exactly `name`, or nullptr.
  const Version* FindVersion(std::string_view name) const;
};

struct Manifest {
  std::vector<Entry> Entries;  // "version_list"
  // "issued": when the operators signed it, UTC ("2026-12-15T09:30:00Z"); empty in
  // documents of older publishing tools. A launcher refuses a manifest older than
  // one it has already accepted.
  std::string Issued;

  [[nodiscard]] Result<void> Validate() const;
  // The first entry of this type (any case), or nullptr.
  const Entry* FindEntry(std::string_view type) const;
  // The first selectable entry, or nullptr.
  const Entry* DefaultEntry() const;
  // The entry of type "updater" (the launcher's own manifest), or nullptr.
  const Entry* UpdaterEntry() const;
};

// A SHA-512 digest as bytes.
using Digest = std::array<uint8_t, 64>;

// 128 hexadecimal digits (either case) as a digest; nothing for any other text.
std::optional<Digest> ParseDigest(std::string_view hex);
// The digest as 128 upper-case hexadecimal digits, the form the launcher writes.
std::string FormatDigest(const Digest& digest);

// The digests a file is published with ("hash"). Only SHA-512 digests can ever match, so
// only they are kept, the first in place (a list gives one per file, so that a file
// record needs no allocation for it); digests of other types are only counted.
class FileHashes {
 public:
  FileHashes() = default;
  FileHashes(std::initializer_list<Digest> sha512);

  void Add(const Digest& sha512);
  // A digest of another type: kept as a count, it never matches.
  void AddOther() { ++others_; }
  void Clear() { *this = FileHashes(); }

  // No digest of any type.
  bool Empty() const { return count_ == 0 && others_ == 0; }
  size_t SHA512Count() const { return count_; }
  size_t OtherCount() const { return others_; }
  // The i-th SHA-512 digest in published order (i < SHA512Count()).
  const Digest& SHA512(size_t i) const { return i == 0 ? first_ : more_[i - 1]; }
  bool Contains(const Digest& sha512) const;

  bool operator==(const FileHashes&) const = default;

 private:
  Digest first_{};
  uint32_t count_ = 0;
  uint32_t others_ = 0;
  std::vector<Digest> more_;  // SHA-512 digests after the first, which lists rarely carry
};

// How a source's stream becomes the file.
enum class SourceKind : uint8_t {
  Plain,  // the stream is the file itself
  XZ,     // "xz": decompressed while it is written
  Zstd,   // "zstd": decompressed while it is written
};
// The kind a source's "type" names: "xz" or "zstd" in any letter case; anything else,
// empty included, is a plain stream.
SourceKind SourceKindOf(std::string_view type);

// A file's download address. Sources of a kind that launchers before zstd would take
// for the file itself (zstd) are published under the file's "extra_sources", which
// those launchers ignore; this reader appends them to the file's "sources" and skips a
// kind it does not know there.
struct Source {
  std::string URL;  // HTTPS
  int64_t Size = 0;  // of the transferred stream; informational
  SourceKind Kind = SourceKind::Plain;

  bool IsXZ() const { return Kind == SourceKind::XZ; }
  bool IsZstd() const { return Kind == SourceKind::Zstd; }
  // The "type" a document gives this source: "xz", "zstd", or "" for a plain stream.
  std::string_view TypeName() const;
  bool operator==(const Source&) const = default;
};

// "chunk_index": where a file's chunk index (src/delta/chunk_index.h) is published: the
// chunks' lengths and hashes, for a download that fetches by range only the chunks a
// local copy lacks. Launchers that know no chunk index skip the member; the list's
// signature covers it, and its SHA-512 covers the index.
struct ChunkIndexRef {
  std::string URL;  // "url": HTTPS, after resolving against the list's address
  int64_t Size = 0;  // "size": the index's bytes
  // "hash": as a file's; only well-formed SHA-512 values are kept (one is required).
  FileHashes Hashes = {};

  // Whether a SHA-512 of the index equals `digest` (hexadecimal, any case).
  bool MatchesHash(std::string_view digest) const;
  bool MatchesHash(const Digest& digest) const { return Hashes.Contains(digest); }
  bool operator==(const ChunkIndexRef&) const = default;
};

// An optional member of a file record kept on the heap, as std::optional reads: a
// pointer's size in every record, where a list of 100,000 files rarely has the member.
template <class T>
class HeapOptional {
 public:
  HeapOptional() = default;
  HeapOptional(std::nullopt_t) {}  // implicit, as std::optional
  HeapOptional(T value) : p_(std::make_unique<T>(std::move(value))) {}  // implicit, as std::optional
  HeapOptional(const HeapOptional& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  HeapOptional(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(const HeapOptional& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  HeapOptional& operator=(HeapOptional&&) noexcept = default;
  ~HeapOptional() = default;

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  void reset() { p_.reset(); }

  friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a.p_ == *b.p_);
  }

 private:
  std::unique_ptr<T> p_;
};

struct File {
  std::string Path;  // relative to the client folder; normalised ("/") after validation
  int64_t Size = 0;  // as installed
  FileHashes Hashes;
  std::vector<Source> Sources;
  HeapOptional<ChunkIndexRef> ChunkIndex = std::nullopt;

  // Whether a SHA-512 hash of this file equals `digest` (hexadecimal, any case).
  bool MatchesHash(std::string_view digest) const;
  bool MatchesHash(const Digest& digest) const { return Hashes.Contains(digest); }
  // The first SHA-512 as the launcher writes digests, or "" when the file has none.
  std::string SHA512() const;
  // Same path, size and hashes (sources are not compared).
  bool Same(const File& other) const;
  // The most bytes `source` may send for this file: more can never become it. Plain, the
  // file's size; xz or zstd, the source's published size, or where none is published
  // what compression can add to the file.
  int64_t MaxTransferred(const Source& source) const;
  bool operator==(const File&) const = default;
};

// The names a file list is checked against: the portable rules alone, or with those of
// Windows.
enum class NameRules { Portable, Windows };

struct FileList {
  std::vector<File> Files;  // "files_list"
  // "type" and "version": the entry and version this list was published for; empty in
  // documents of older publishing tools. A list that names another one is refused, so
  // that a correctly signed list cannot be served in place of another.
  std::string Type;
  std::string Version;

  // Fails unless the list is the one of this entry type (any case) and version
  // (exactly), as far as it names them.
  [[nodiscard]] Result<void> CheckFor(std::string_view type, std::string_view version) const;

  // Checks every file and rewrites each Path to its normalised form. Refused: a bad
  // path, a path listed twice or both as a file and as a folder ("x" and "x/y"), a
  // negative size, a SHA-512 value that is not 128 hexadecimal digits, a file without a
  // SHA-512 (it could never be confirmed), no source, a source that is not HTTPS, a
  // chunk index that is not HTTPS, has no size or no well-formed SHA-512. With
  // the Windows rules also a path Windows cannot hold (WindowsNameProblem), and two
  // paths that differ only in letter case (Windows would make them one file). Without
  // an argument, the rules of the system the launcher runs on.
  [[nodiscard]] Result<void> Validate();
  [[nodiscard]] Result<void> Validate(NameRules rules);
  // Path → file (the later of two equal paths wins). Points into this list.
  std::unordered_map<std::string_view, const File*> ByPath() const;
};

// Decodes and validates a manifest; a decoding error reads "manifest: <cause>". With
// `base`, the address the document came from, each version's "url" is first resolved
// against it (ResolveReference), so that a manifest may name its file lists relative to
// itself; the resolved address must be HTTPS. Without it, every "url" must be an
// absolute HTTPS address.
[[nodiscard]] Result<Manifest> ParseManifest(std::string_view document, std::string_view base = {});
// Decodes and validates a file list; a decoding error reads "file list: <cause>". With
// `base`, each source's "url" is first resolved against it, as for the manifest. The
// bytes are read once, straight into the records (no JSON tree is built), by the same
// lenient rules as the manifest's; lists of 100,000 files are expected.
[[nodiscard]] Result<FileList> ParseFileList(std::string_view document, std::string_view base = {});
// The same, for a caller that gives the document's memory up while the records grow:
// `done(n)` says that the reader will not look at the first n bytes again (it is called
// with growing n, about every MiB). The text is checked whole before the first call, so
// a malformed document reads as it would otherwise.
[[nodiscard]] Result<FileList> ParseFileList(std::string_view document, std::string_view base,
                                             const std::function<void(size_t)>& done);

// A published path made safe to join to the client folder: "\" becomes "/", the path
// is cleaned, and paths that escape the folder, are absolute or name no file fail.
[[nodiscard]] Result<std::string> NormalizePath(std::string_view path);

// Why a normalised path cannot name a file on Windows, or "" when it can: one of its
// names is a device's (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, also with an
// extension, as "nul.txt"), ends in a dot or a space (which Windows drops), or holds a
// character Windows refuses in names (< > : " | ? * and control characters).
std::string WindowsNameProblem(std::string_view path);
// The path as Windows compares names: each character in its lower-case form (the
// system's case tables).
std::string WindowsFolded(std::string_view path);

// Seconds since the Unix epoch of an "issued" time ("2026-12-15T09:30:00Z": UTC, whole
// seconds, the form the publishing tool writes).
[[nodiscard]] Result<int64_t> ParseIssued(std::string_view text);
// The "issued" text of a time (seconds since the Unix epoch).
std::string FormatIssued(int64_t seconds);
// Refuses a manifest issued before `accepted` (the latest issue time accepted so far,
// empty when none): a signed but older manifest would roll the client back.
[[nodiscard]] Result<void> CheckNotOlder(std::string_view issued, std::string_view accepted);

// How far an issue time may lie ahead of a clock, in seconds: clocks drift, but not by
// a day.
inline constexpr int64_t kIssuedAheadLimit = 24 * 60 * 60;
// The clocks an issue time is checked against, in seconds since the Unix epoch.
struct Clocks {
  int64_t machine = 0;           // this machine's
  std::optional<int64_t> server;  // the server's ("Date"), when it sent one
};
// Refuses a manifest issued more than kIssuedAheadLimit after either clock: accepted, its
// time would refuse every real manifest until then.
[[nodiscard]] Result<void> CheckNotFuture(std::string_view issued, const Clocks& clocks);
// Whether a manifest issued at `issued` may be taken after the one issued at `accepted`
// ("" when none): CheckNotOlder and CheckNotFuture. A remembered time that lies more
// than the limit ahead of this machine's clock counts as none (an earlier launcher may
// have kept one); the server's clock never discards it.
[[nodiscard]] Result<void> CheckIssued(std::string_view issued, std::string_view accepted, const Clocks& clocks);

// Only HTTPS addresses are fetched (the scheme is all that is examined).
[[nodiscard]] Result<void> ValidateHTTPS(std::string_view url);

// An address found in a document, resolved against `base`, the absolute address of that
// document (RFC 3986, section 5.2): a reference with a scheme ("https://...", also
// "http://...") is returned as it is; a path ("7/files_list.json", "../7/x",
// "/game/7/x") replaces the base's last segment or its whole path, with "." and ".."
// segments removed and the reference's own query (never the base's); a network-path
// reference ("//host/x") takes the base's scheme. Percent-escapes are kept as written.
// An empty reference stays empty: a missing address is never taken for the document's
// own. Fails only when `base` has no scheme and host. The result is not checked here:
// callers apply ValidateHTTPS to it.
[[nodiscard]] Result<std::string> ResolveReference(std::string_view base, std::string_view reference);

}  // namespace vxo::manifest
