// The file list's reader: the signed bytes are read once, straight into the file records,
// by the rules of the lenient JSON readers (keys matched without regard to letter case,
// an exact match first; unknown keys ignored; null as absent; only the first value read)
// and with their messages. A list of 100,000 files is 30 MB: a document tree of it
// would cost ten times its size and most of the time.
#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>

#include "base/ascii.h"
#include "base/fmt.h"
#include "jsonutil/jsonutil.h"
#include "manifest/file_list_check.h"
#include "manifest/json_scanner.h"
#include "manifest/manifest.h"
#include "platform/file_names.h"

namespace vxo::manifest {
namespace {

// A member of the kind its field takes (no syntax error has this kind).
constexpr JsonKind kRight = JsonKind::Invalid;

// The names type errors give a list's field and the fields of its elements.
struct Fields {
  std::string_view self, url, size, type, value;
};
constexpr Fields kHash{.self = "files_list.hash",
                       .url = "",
                       .size = "",
                       .type = "files_list.hash.type",
                       .value = "files_list.hash.value"};
constexpr Fields kSources{.self = "files_list.sources",
                          .url = "files_list.sources.url",
                          .size = "files_list.sources.size",
                          .type = "files_list.sources.type",
                          .value = ""};
constexpr Fields kExtraSources{.self = "files_list.extra_sources",
                               .url = "files_list.extra_sources.url",
                               .size = "files_list.extra_sources.size",
                               .type = "files_list.extra_sources.type",
                               .value = ""};
constexpr Fields kChunkIndex{.self = "files_list.chunk_index",
                             .url = "files_list.chunk_index.url",
                             .size = "files_list.chunk_index.size",
                             .type = "",
                             .value = ""};
constexpr Fields kChunkIndexHash{.self = "files_list.chunk_index.hash",
                                 .url = "",
                                 .size = "",
                                 .type = "files_list.chunk_index.hash.type",
                                 .value = "files_list.chunk_index.hash.value"};

// "json: cannot unmarshal <kind> into field <field> of type <type>", as the lenient
// readers say it.
Error typeError(JsonKind kind, std::string_view field, std::string_view type) {
  return Errorf("json: cannot unmarshal %s into field %s of type %s", kindName(kind), field, type);
}

// Which of an object's members answers to a field's name, as the lenient readers choose
// it: one named exactly so (the last of several), else, of those that differ from the
// name only in letter case, the first in byte order (the last of equal ones). Members
// arrive in document order; Takes says whether this one replaces the one taken so far.
class Pick {
 public:
  bool Takes(std::string_view key, std::string_view name) {
    if (key == name) {
      rank_ = Rank::Exact;
      return true;
    }
    if (rank_ == Rank::Exact || !ascii::EqualFold(key, name)) return false;
    if (rank_ == Rank::Folded && key > folded_) return false;
    rank_ = Rank::Folded;
    folded_.assign(key);
    return true;
  }

 private:
  enum class Rank : uint8_t { None, Folded, Exact } rank_ = Rank::None;
  std::string folded_;
};

// Resolves the sources' addresses against the list's own. A plain relative path, which
// is what lists hold, is the base's folder (worked out once) with the path after it: what
// the general resolution makes of it, without taking the base apart for every source.
class SourceResolver {
 public:
  explicit SourceResolver(std::string_view base) : base_(base) {
    if (base.empty()) return;
    if (auto probe = ResolveReference(base, "x"); probe && probe->ends_with('x')) {
      probe->pop_back();
      folder_ = std::move(*probe);
    }
  }

  Result<std::string> Resolve(std::string_view reference) const {
    if (base_.empty()) return std::string(reference);
    if (folder_ && isPlainRelative(reference)) {
      std::string url;
      url.reserve(folder_->size() + reference.size());
      url.append(*folder_).append(reference);
      return url;
    }
    return ResolveReference(base_, reference);
  }

 private:
  // Segments without "." or "..", no scheme, query or fragment, not from the root.
  static bool isPlainRelative(std::string_view ref) {
    if (ref.empty() || ref[0] == '/' || ref.find_first_of("?#") != std::string_view::npos) return false;
    if (ref.substr(0, ref.find('/')).find(':') != std::string_view::npos) return false;
    for (size_t start = 0; start <= ref.size();) {
      const size_t end = std::min(ref.find('/', start), ref.size());
      const std::string_view segment = ref.substr(start, end - start);
      if (segment == "." || segment == "..") return false;
      start = end + 1;
    }
    return true;
  }

  std::string_view base_;
  std::optional<std::string> folder_;
};

// What reading one file found besides its record. Decoding errors are kept per member and
// put in member order when the file ends (a later member with the same name may replace
// an earlier one, and its error with it).
struct FileState {
  Pick path, size, hash, sources, extraSources, chunkIndex;
  JsonKind pathWrong = kRight, sizeWrong = kRight;
  // The member's first error.
  std::optional<Error> hashError, sourcesError, extraError, chunkError;
  // An address that did not resolve: of a source, an extra source, the chunk index.
  std::optional<Error> resolveError, extraResolveError, chunkResolveError;
  std::optional<std::string> malformed;  // the first SHA-512 value that is not one
  std::vector<Source> extra;             // "extra_sources" of kinds this reader knows
};

// How often a reader that gives the document up as it goes says how far it got.
constexpr size_t kReleaseStep = 1 << 20;

class FileListReader {
 public:
  FileListReader(std::string_view document, std::string_view base, const std::function<void(size_t)>* done)
      : document_(document), in_(document), resolver_(base), done_(done) {}

  Result<FileList> Read() {
    if (done_) {
      // The bytes read go back as the records grow, so a malformed document could not be
      // read again for the general reader's message: the text is checked first, whole
      // (a fifth of the reading's time).
      auto elements = checkText();
      if (!elements) return malformedJSON();
      // Room for the files at once: a list grown as it is read holds its records twice
      // while they move. Every file that can be valid carries 128 digits of a SHA-512.
      list_.Files.reserve(std::min(*elements, document_.size() / 128));
    }
    if (!readDocument()) {
      if (done_) return Fail(Error("file list: invalid JSON"));  // the readers disagree: refused all the same
      return malformedJSON();
    }
    auto decoding = [](const Error& e) { return Fail(Errorf("file list: %w", e)); };
    if (top_ != JsonKind::Object && top_ != JsonKind::Null) return decoding(typeError(top_, "file list", "object"));
    // Any other signed document (a manifest, say) would otherwise read as an empty
    // list, and installing it would delete the whole client.
    if (!filesPresent_) return decoding(Error(R"(the document has no "files_list"; it is not a file list)"));
    if (typeWrong_ != kRight) return decoding(typeError(typeWrong_, "type", "string"));
    if (versionWrong_ != kRight) return decoding(typeError(versionWrong_, "version", "string"));
    if (filesWrong_ != kRight) return decoding(typeError(filesWrong_, "files_list", "list"));
    if (fileError_) return decoding(*fileError_);
    if (resolveError_) return Fail(*resolveError_);
    const NameRules rules = platform::kWindowsNames ? NameRules::Windows : NameRules::Portable;
    if (auto r = validateFiles(list_, rules, malformed_); !r) return Fail(r);
    return std::move(list_);
  }

 private:
  // Not JSON: the general reader says why, in its words.
  Result<FileList> malformedJSON() const {
    auto doc = jsonutil::ParseFirst(document_);
    if (!doc) return Fail(Errorf("file list: %w", doc.error()));
    return Fail(Error("file list: invalid JSON"));  // the readers disagree: refused all the same
  }

  // Whether the document is JSON, and then how many elements its top-level lists hold
  // together (the files, and the elements of any other list beside them).
  std::optional<size_t> checkText() const {
    JsonScanner check(document_);
    size_t elements = 0;
    if (!check.Start()) return std::nullopt;
    bool ok = check.Peek() != JsonKind::Object ? check.Skip() : check.Members([&](std::string_view) {
      if (check.Peek() != JsonKind::Array) return check.Skip();
      return check.Elements([&] {
        ++elements;
        return check.Skip();
      });
    });
    if (!ok) return std::nullopt;
    return elements;
  }

  bool readDocument() {
    if (!in_.Start()) return false;
    top_ = in_.Peek();
    if (top_ == JsonKind::Null) return in_.Null();
    if (top_ != JsonKind::Object) return in_.Skip();
    return in_.Members([&](std::string_view key) {
      if (filesPick_.Takes(key, "files_list")) return readFiles();
      if (typePick_.Takes(key, "type")) return readText(list_.Type, typeWrong_);
      if (versionPick_.Takes(key, "version")) return readText(list_.Version, versionWrong_);
      return in_.Skip();
    });
  }

  // A text member: its value, or empty for null, or the kind it wrongly has.
  bool readText(std::string& out, JsonKind& wrong) {
    out.clear();
    wrong = kRight;
    const JsonKind kind = in_.Peek();
    if (kind == JsonKind::String) {
      std::string_view value;
      if (!in_.String(value, scratch_)) return false;
      out.assign(value);
      return true;
    }
    if (kind == JsonKind::Null) return in_.Null();
    wrong = kind;
    return in_.Skip();
  }

  // A 64-bit integer member; a fraction or a larger number is a number of the wrong kind.
  bool readInt64(int64_t& out, JsonKind& wrong) {
    out = 0;
    wrong = kRight;
    const JsonKind kind = in_.Peek();
    if (kind == JsonKind::Number) {
      bool fits = false;
      if (!in_.Int64(out, fits)) return false;
      if (!fits) {
        out = 0;
        wrong = JsonKind::Number;
      }
      return true;
    }
    if (kind == JsonKind::Null) return in_.Null();
    wrong = kind;
    return in_.Skip();
  }

  bool readFiles() {
    // This member replaces any "files_list" read before it.
    list_.Files.clear();
    filesPresent_ = false;
    filesWrong_ = kRight;
    fileError_.reset();
    resolveError_.reset();
    malformed_.reset();
    const JsonKind kind = in_.Peek();
    if (kind == JsonKind::Null) return in_.Null();
    filesPresent_ = true;
    if (kind != JsonKind::Array) {
      filesWrong_ = kind;
      return in_.Skip();
    }
    return in_.Elements([&] {
      if (!readFile()) return false;
      if (done_) {
        const size_t at = static_cast<size_t>(in_.Position() - document_.data());
        if (at - given_ >= kReleaseStep) (*done_)(given_ = at);
      }
      return true;
    });
  }

  bool readFile() {
    const JsonKind kind = in_.Peek();
    File f;
    FileState st;
    if (kind == JsonKind::Null) {
      if (!in_.Null()) return false;
    } else if (kind == JsonKind::Object) {
      bool read = in_.Members([&](std::string_view key) {
        if (st.path.Takes(key, "path")) return readText(f.Path, st.pathWrong);
        if (st.size.Takes(key, "size")) return readInt64(f.Size, st.sizeWrong);
        if (st.hash.Takes(key, "hash")) return readHashes(f, st);
        if (st.sources.Takes(key, "sources")) {
          return readSources(f.Sources, st.sourcesError, st.resolveError, kSources, false);
        }
        // Kinds that launchers before zstd took for plain files, where they do not look;
        // a kind this launcher does not know is left for later ones.
        if (st.extraSources.Takes(key, "extra_sources")) {
          return readSources(st.extra, st.extraError, st.extraResolveError, kExtraSources, true);
        }
        if (st.chunkIndex.Takes(key, "chunk_index")) return readChunkIndex(f, st);
        return in_.Skip();
      });
      if (!read) return false;
    } else {
      if (!fileError_) fileError_ = typeError(kind, "files_list", "object");
      return in_.Skip();
    }
    if (!fileError_) {
      if (st.pathWrong != kRight) {
        fileError_ = typeError(st.pathWrong, "files_list.path", "string");
      } else if (st.sizeWrong != kRight) {
        fileError_ = typeError(st.sizeWrong, "files_list.size", "int64");
      } else if (st.hashError) {
        fileError_ = std::move(st.hashError);
      } else if (st.sourcesError) {
        fileError_ = std::move(st.sourcesError);
      } else if (st.extraError) {
        fileError_ = std::move(st.extraError);
      } else if (st.chunkError) {
        fileError_ = std::move(st.chunkError);
      }
    }
    if (!resolveError_) {
      if (st.resolveError) {
        resolveError_ = Errorf("file list: %q: %w", f.Path, *st.resolveError);
      } else if (st.extraResolveError) {
        resolveError_ = Errorf("file list: %q: %w", f.Path, *st.extraResolveError);
      } else if (st.chunkResolveError) {
        resolveError_ = Errorf("file list: %q: chunk index: %w", f.Path, *st.chunkResolveError);
      }
    }
    // Extra sources come after the file's own, whichever member came first.
    if (!st.extra.empty()) {
      f.Sources.reserve(f.Sources.size() + st.extra.size());
      std::ranges::move(st.extra, std::back_inserter(f.Sources));
    }
    if (st.malformed && !malformed_) malformed_ = MalformedDigest{list_.Files.size(), std::move(*st.malformed)};
    list_.Files.push_back(std::move(f));
    return true;
  }

  bool readHashes(File& f, FileState& st) {
    st.malformed.reset();
    return readDigests(f.Hashes, st.hashError, &st.malformed, kHash);
  }

  // A "hash" list into `out`: SHA-512 digests as bytes, other types counted. A SHA-512
  // value that is not one goes to `malformed` (the first), or is dropped without it.
  bool readDigests(FileHashes& out, std::optional<Error>& error, std::optional<std::string>* malformed,
                   const Fields& field) {
    out.Clear();
    error.reset();
    const JsonKind kind = in_.Peek();
    if (kind == JsonKind::Null) return in_.Null();
    if (kind != JsonKind::Array) {
      error = typeError(kind, field.self, "list");
      return in_.Skip();
    }
    return in_.Elements([&] {
      const JsonKind element = in_.Peek();
      if (element == JsonKind::Null) {
        out.AddOther();  // a hash without a type
        return in_.Null();
      }
      if (element != JsonKind::Object) {
        if (!error) error = typeError(element, field.self, "object");
        return in_.Skip();
      }
      Pick type, value;
      JsonKind typeWrong = kRight, valueWrong = kRight;
      typeText_.clear();
      valueText_.clear();
      bool read = in_.Members([&](std::string_view key) {
        if (type.Takes(key, "type")) return readText(typeText_, typeWrong);
        if (value.Takes(key, "value")) return readText(valueText_, valueWrong);
        return in_.Skip();
      });
      if (!read) return false;
      if (error) return true;
      if (typeWrong != kRight) {
        error = typeError(typeWrong, field.type, "string");
      } else if (valueWrong != kRight) {
        error = typeError(valueWrong, field.value, "string");
      } else if (!ascii::EqualFold(typeText_, "SHA-512")) {
        out.AddOther();
      } else if (auto digest = ParseDigest(valueText_)) {
        out.Add(*digest);
      } else if (malformed && !*malformed) {
        *malformed = valueText_;
      }
      return true;
    });
  }

  // A list of sources into `out`, their addresses resolved. With `knownOnly`, a source
  // whose type names no kind this reader knows is left out.
  bool readSources(std::vector<Source>& out, std::optional<Error>& error, std::optional<Error>& resolveError,
                   const Fields& field, bool knownOnly) {
    out.clear();
    error.reset();
    resolveError.reset();
    const JsonKind kind = in_.Peek();
    if (kind == JsonKind::Null) return in_.Null();
    if (kind != JsonKind::Array) {
      error = typeError(kind, field.self, "list");
      return in_.Skip();
    }
    // Gathered here, then moved into a list of exactly their number.
    sources_.clear();
    bool read = in_.Elements([&] {
      const JsonKind element = in_.Peek();
      Source s;
      urlText_.clear();
      typeText_.clear();
      if (element == JsonKind::Null) {
        if (!in_.Null()) return false;
      } else if (element == JsonKind::Object) {
        Pick url, size, type;
        JsonKind urlWrong = kRight, sizeWrong = kRight, typeWrong = kRight;
        bool members = in_.Members([&](std::string_view key) {
          if (url.Takes(key, "url")) return readText(urlText_, urlWrong);
          if (size.Takes(key, "size")) return readInt64(s.Size, sizeWrong);
          if (type.Takes(key, "type")) return readText(typeText_, typeWrong);
          return in_.Skip();
        });
        if (!members) return false;
        if (error) return true;
        if (urlWrong != kRight) {
          error = typeError(urlWrong, field.url, "string");
        } else if (sizeWrong != kRight) {
          error = typeError(sizeWrong, field.size, "int64");
        } else if (typeWrong != kRight) {
          error = typeError(typeWrong, field.type, "string");
        }
        s.Kind = SourceKindOf(typeText_);
      } else {
        if (!error) error = typeError(element, field.self, "object");
        return in_.Skip();
      }
      if (knownOnly && s.Kind == SourceKind::Plain && !typeText_.empty()) return true;
      if (auto resolved = resolver_.Resolve(urlText_)) {
        s.URL = std::move(*resolved);
      } else if (!resolveError) {
        resolveError = resolved.error();
      }
      sources_.push_back(std::move(s));
      return true;
    });
    if (!read) return false;
    out.assign(std::make_move_iterator(sources_.begin()), std::make_move_iterator(sources_.end()));
    return true;
  }

  // "chunk_index": {"url", "size", "hash"}; null is none.
  bool readChunkIndex(File& f, FileState& st) {
    f.ChunkIndex.reset();
    st.chunkError.reset();
    st.chunkResolveError.reset();
    const JsonKind kind = in_.Peek();
    if (kind == JsonKind::Null) return in_.Null();
    if (kind != JsonKind::Object) {
      st.chunkError = typeError(kind, kChunkIndex.self, "object");
      return in_.Skip();
    }
    ChunkIndexRef ref;
    Pick url, size, hash;
    JsonKind urlWrong = kRight, sizeWrong = kRight;
    std::optional<Error> hashError;
    urlText_.clear();
    bool read = in_.Members([&](std::string_view key) {
      if (url.Takes(key, "url")) return readText(urlText_, urlWrong);
      if (size.Takes(key, "size")) return readInt64(ref.Size, sizeWrong);
      if (hash.Takes(key, "hash")) return readDigests(ref.Hashes, hashError, nullptr, kChunkIndexHash);
      return in_.Skip();
    });
    if (!read) return false;
    if (urlWrong != kRight) {
      st.chunkError = typeError(urlWrong, kChunkIndex.url, "string");
    } else if (sizeWrong != kRight) {
      st.chunkError = typeError(sizeWrong, kChunkIndex.size, "int64");
    } else if (hashError) {
      st.chunkError = std::move(hashError);
    }
    if (auto resolved = resolver_.Resolve(urlText_)) {
      ref.URL = std::move(*resolved);
    } else {
      st.chunkResolveError = resolved.error();
    }
    f.ChunkIndex = std::move(ref);
    return true;
  }

  std::string_view document_;
  JsonScanner in_;
  SourceResolver resolver_;
  const std::function<void(size_t)>* done_;  // null: the document stays whole
  size_t given_ = 0;                          // the bytes given up so far
  FileList list_;
  // Buffers reused from file to file.
  std::string scratch_, typeText_, valueText_, urlText_;
  std::vector<Source> sources_;

  JsonKind top_ = JsonKind::Invalid;
  Pick filesPick_, typePick_, versionPick_;
  bool filesPresent_ = false;  // the "files_list" taken is there and not null
  JsonKind typeWrong_ = kRight, versionWrong_ = kRight, filesWrong_ = kRight;
  std::optional<Error> fileError_;     // the first file's decoding error
  std::optional<Error> resolveError_;  // the first source address that did not resolve
  std::optional<MalformedDigest> malformed_;
};

}  // namespace

Result<FileList> ParseFileList(std::string_view document, std::string_view base) {
  return FileListReader(document, base, nullptr).Read();
}

Result<FileList> ParseFileList(std::string_view document, std::string_view base, const std::function<void(size_t)>& done) {
  return FileListReader(document, base, &done).Read();
}

}  // namespace vxo::manifest
