// The file guard: before the game starts, the client files named by a compiled-in list
// of path patterns are compared with the published file list of the installed version
// (membership, size, SHA-512), so that a client altered since the last check is not
// quietly played.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/fs.h"
#include "base/context.h"
#include "base/error.h"
#include "game/errors.h"
#include "manifest/manifest.h"

namespace vxo::game {

// The name of the guard list in the compiled-in file tree.
inline constexpr std::string_view kGuardListFile = "fileguard.json";
// The only guard list format this launcher reads.
inline constexpr int64_t kGuardListSchema = 1;

struct GuardEntry {
  // "pattern": a client-relative path pattern with forward slashes.
  std::string Pattern;
};

// The guard list document. Decoding is strict: members other than these are errors.
struct GuardList {
  int64_t SchemaVersion = 0;      // "schema"
  std::vector<std::string> Help{};  // "help": notes for maintainers, ignored
  std::vector<GuardEntry> Files{};  // "files"

  // Schema, at least one entry, each pattern non-empty, in normal form, a valid glob
  // and listed once. The first failure is returned.
  [[nodiscard]] Result<void> Validate() const;
};

// Reads kGuardListFile from the file tree and parses it.
[[nodiscard]] Result<GuardList> LoadGuardList(const assets::FS& fs);
// Strict decoding of the document, then Validate. Decoding errors read "fileguard: <cause>".
[[nodiscard]] Result<GuardList> ParseGuardList(std::string_view document);

struct GuardOptions {
  std::string Root;                               // the client folder
  const GuardList* List = nullptr;                // must outlive the check
  const manifest::FileList* Published = nullptr;  // the installed version's file list
  int Workers = 0;                                // parallel hashing tasks; below 1: one per processor
  // Client-relative paths the launcher itself writes (the saved logins): never guarded.
  std::vector<std::string> Exempt = {};
};

// The part of a published file list the guard reads: the files some pattern of `list`
// covers, in published order, with the list's type and version. A client's list may hold
// 100,000 files and the guard a handful, so this is what is worth keeping for it.
manifest::FileList GuardedFiles(const GuardList& list, const manifest::FileList& published);

// Succeeds when every file the patterns cover is published with the same size and
// SHA-512 and every pattern covers at least one file. Failures about files wrap
// kFilesMissing; the first failing path in byte order is reported, with the total count
// when several failed. A cancelled token ends the check with the token's error.
[[nodiscard]] Result<void> CheckFileGuard(const Context& ctx, const GuardOptions& options);

}  // namespace vxo::game
