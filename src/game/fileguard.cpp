// Checking the guarded files: collect the client's files, match the patterns, compare
// membership and sizes, then hash on a few workers and report the first failure.
#include "game/fileguard.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "base/filepath.h"
#include "base/fmt.h"
#include "base/parallel.h"
#include "game/errors.h"
#include "game/pattern.h"
#include "hashutil/hashutil.h"
#include "platform/native_path.h"

namespace vxo::game {
namespace {

namespace fs = std::filesystem;

// Relative path ("/"-separated) → size of every regular file under the client folder.
using ClientFiles = std::map<std::string, int64_t>;

void walkFolder(const fs::path& dir, const std::string& prefix, ClientFiles& out) {
  std::error_code ec;
  // A folder that cannot be read (or stops being readable) is skipped.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code info;
    fs::file_status st = it->symlink_status(info);  // links are not followed
    if (info) continue;
    std::string name = prefix + platform::PathText(it->path().filename());
    if (fs::is_directory(st)) {
      walkFolder(it->path(), name + "/", out);
    } else if (fs::is_regular_file(st)) {
      uintmax_t size = it->file_size(info);
      if (!info) out.emplace(std::move(name), static_cast<int64_t>(size));
    }
  }
}

// Only regular files count: folders, links, devices and other special entries never
// match a pattern. A missing or unreadable client yields no files.
ClientFiles walkClient(const std::string& root) {
  ClientFiles files;
  walkFolder(platform::FsPath(root), "", files);
  return files;
}

// Nothing when the file's SHA-512 is one the published file accepts, or when hashing
// stopped because the token was cancelled.
std::optional<Error> verifyOne(const Context& ctx, const std::string& root, std::string_view path,
                               const manifest::File& published) {
  auto digest = hashutil::File(ctx, filepath::Join({root, path}));
  if (!digest) {
    if (ctx.Done()) return std::nullopt;
    return Errorf("%w: %s could not be read: %v", kFilesMissing, path, digest.error());
  }
  if (published.MatchesHash(*digest)) return std::nullopt;
  return Errorf("%w: %s does not match the published file", kFilesMissing, path);
}

struct Guarded {
  std::string_view path;
  const manifest::File* published;
};

// One result per path, in the order given. A bug or library failure in a task reaches
// the calling task (whose Spawn reports it as an unexpected failure) instead of ending
// the process from a bare thread.
std::vector<std::optional<Error>> hashAll(const Context& ctx, const std::string& root,
                                          const std::vector<Guarded>& files, int workers) {
  std::vector<std::optional<Error>> results(files.size());
  // Every task fills only the slots of the indexes it took. A cancelled run is the
  // caller's to report.
  (void)ParallelFor(ctx, workers, files.size(), [&](const Context& pool, size_t i) -> Result<void> {
    results[i] = verifyOne(pool, root, files[i].path, *files[i].published);
    return {};
  });
  return results;
}

}  // namespace

manifest::FileList GuardedFiles(const GuardList& list, const manifest::FileList& published) {
  manifest::FileList part;
  part.Type = published.Type;
  part.Version = published.Version;
  for (const manifest::File& f : published.Files) {
    if (std::ranges::any_of(list.Files, [&](const GuardEntry& e) { return matchPattern(e.Pattern, f.Path); })) {
      part.Files.push_back(f);
    }
  }
  return part;
}

Result<void> CheckFileGuard(const Context& ctx, const GuardOptions& o) {
  if (!o.List) return Fail(Error("fileguard: no list was loaded"));
  if (!o.Published || o.Published->Files.empty()) {
    return Fail(Error("fileguard: the published file list is not available, so there is nothing to verify against"));
  }
  int workers = o.Workers >= 1 ? o.Workers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

  const ClientFiles client = walkClient(o.Root);
  const auto published = o.Published->ByPath();

  std::map<std::string_view, int64_t> matched;  // path → size, in byte order
  for (const GuardEntry& entry : o.List->Files) {
    bool any = false;
    for (const auto& [path, size] : client) {
      if (std::ranges::find(o.Exempt, path) != o.Exempt.end()) continue;
      if (matchPattern(entry.Pattern, path)) {
        matched.emplace(path, size);
        any = true;
      }
    }
    if (!any) return Fail(Errorf("%w: nothing matches %s", kFilesMissing, entry.Pattern));
  }

  // Membership and sizes first: an obviously wrong file fails without being read.
  std::vector<Guarded> files;
  files.reserve(matched.size());
  for (const auto& [path, size] : matched) {
    auto it = published.find(path);
    if (it == published.end()) return Fail(Errorf("%w: %s is not part of this version", kFilesMissing, path));
    if (size != it->second->Size) {
      return Fail(Errorf("%w: %s is %d bytes, expected %d", kFilesMissing, path, size, it->second->Size));
    }
    files.push_back({path, it->second});
  }

  auto results = hashAll(ctx, o.Root, files, workers);
  if (auto err = ctx.Err()) return Fail(*err);

  const std::optional<Error>* first = nullptr;
  size_t failed = 0;
  for (const auto& r : results) {
    if (!r) continue;
    if (!first) first = &r;
    ++failed;
  }
  if (failed == 0) return {};
  if (failed == 1) return Fail(**first);
  return Fail(Errorf("%w (%d files failed in total)", **first, failed));
}

}  // namespace vxo::game
