// The compiled-in file tree. Every data file the launcher needs (configuration, texts,
// themes, effects, icon, certificate authorities) is embedded at build time and read
// through FS with forward-slash names relative to the tree's root. Nothing is read from
// beside the executable.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vxo::assets {

// "file does not exist": the name is in no tree. Is() finds it through wrapping.
extern const Error kNotExist;
// "invalid argument": the name is not a clean relative slash-separated path.
extern const Error kInvalid;

struct FileInfo {
  std::string name;  // last element of the path
  uint64_t size = 0;
  bool isDir = false;
};

// One embedded tree: entries sorted by name. The data lives as long as the program.
struct Tree {
  struct Entry {
    std::string_view name;
    std::string_view data;
  };
  std::vector<Entry> entries;
  std::vector<std::string> storage;  // owned bytes for trees built at run time (tests)
};

// A read-only file tree made of one or more layers: a name is looked up in the first
// layer, then the next. Copies share the layers.
class FS {
 public:
  FS() = default;
  explicit FS(std::vector<std::shared_ptr<const Tree>> layers, std::string prefix = {})
      : layers_(std::move(layers)), prefix_(std::move(prefix)) {}

  // A one-layer tree holding these files (name → content); for tests and tools.
  static FS FromFiles(const std::map<std::string, std::string>& files);
  // The layers of `first`, then those of `second`; both must be whole trees (not Sub).
  static FS Overlay(const FS& first, const FS& second);

  // The whole content of a file. The view stays valid as long as the FS.
  [[nodiscard]] Result<std::string_view> ReadFile(std::string_view name) const;
  [[nodiscard]] Result<FileInfo> Stat(std::string_view name) const;
  // The entries directly inside a folder ("." is the root), sorted by name.
  [[nodiscard]] Result<std::vector<FileInfo>> ReadDir(std::string_view name) const;
  // The tree below a folder.
  [[nodiscard]] Result<FS> Sub(std::string_view dir) const;

 private:
  std::string full(std::string_view name) const;

  std::vector<std::shared_ptr<const Tree>> layers_;
  std::string prefix_;  // "" or "dir/" for a sub-tree
};

// The compiled-in tree: everything under assets/ except theme/, overlaid with theme/
// and with the art rendered at build time from art/ (theme pictures, "app.ico").
const FS& Embedded();

// Whether `name` is a valid tree name: "." or slash-separated elements, none empty,
// "." or "..", no leading or trailing slash.
bool ValidPath(std::string_view name);

}  // namespace vxo::assets
