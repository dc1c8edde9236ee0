// The command line of vxostrel-publish: one subcommand and its options, read into a
// plain record. Every mistake here is a usage error (exit code 2); nothing is touched
// on disk until the whole line has been read.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"

namespace vxo::publish {

// The private key to sign with and, optionally, the public key it must have.
struct KeyOptions {
  std::string keyFile;
  std::optional<std::string> expectedPublic;  // 32 bytes, from --public
};

struct HelpCommand {};

struct KeygenCommand {
  std::string out;
};

struct FilesCommand {
  KeyOptions key;
  std::string client;
  std::string out;
  std::string baseURL;  // without trailing slashes; empty: addresses relative to the file list
  std::string type;     // the manifest entry the version belongs to
  std::string version;
  bool xz = false;
  bool zstd = false;
  bool chunks = false;  // a chunk index beside every file of kChunkIndexThreshold bytes or more
};

// --entry TYPE[,selectable][,name=DISPLAY]
struct EntryOption {
  std::string type;
  bool selectable = false;
  std::string displayName;
};

// --version TYPE=NAME=URL[=RELEASE]
struct VersionOption {
  std::string type;
  std::string name;
  std::string url;
  std::string release;
};

struct ManifestCommand {
  KeyOptions key;
  std::string out;
  std::vector<EntryOption> entries;
  std::vector<VersionOption> versions;
  std::string issued;  // --issued, checked; empty: the time of the run
};

struct SignCommand {
  KeyOptions key;
  std::vector<std::string> files;
};

using Command = std::variant<HelpCommand, KeygenCommand, FilesCommand, ManifestCommand, SignCommand>;

// Reads the arguments after the program name.
[[nodiscard]] Result<Command> ParseArgs(std::span<const std::string> args);

// The text of --help.
std::string_view Usage();

// The pieces of one --entry / --version value (exposed for tests).
[[nodiscard]] Result<EntryOption> ParseEntryOption(std::string_view value);
[[nodiscard]] Result<VersionOption> ParseVersionOption(std::string_view value);

}  // namespace vxo::publish
