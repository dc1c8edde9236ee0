/*
 * Walks the client folder depth first and collects its files, failing on the first thing that
 * cannot be published. Two paths are kept for each name: the one walked, which is published and
 * read from, and the resolved one, which serves to judge links. ListClientFiles resolves the root
 * first, because link targets are compared with it in resolved form.
 */
#include "client_tree.h"

#include <algorithm>
#include <memory>

#include "base/fmt.h"
#include "client_fs.h"
#include "manifest/manifest.h"

namespace vxo::publish {
namespace {

// Both paths must be resolved. The separator check keeps "/c/ab" from counting as inside "/c/a".
bool within(const std::string& path, const std::string& dir) {
  return path == dir || (path.starts_with(dir) && (dir == "/" || path[dir.size()] == '/'));
}

class Walker {
 public:
  explicit Walker(std::string realRoot) : root_(std::move(realRoot)) {}

  // Reads the folder at `diskPath`, published as `relDir`. `chain` holds the resolved
  // folders from the root down to this one, to catch links back up the tree.
  Result<void> walk(const std::string& diskPath, const std::string& relDir, std::vector<std::string>& chain) {
    auto names = FolderNames(diskPath);
    if (!names) return Fail(names);

    for (const std::string& name : *names) {
      std::string disk = diskPath + "/" + name;
      std::string rel = relDir.empty() ? name : relDir + "/" + name;
      auto type = TypeAt(disk, false, "stat " + disk);
      if (!type) return Fail(type);
      // Needs no resolving unless the name is a link, since chain.back() is already resolved.
      std::string real = chain.back() + "/" + name;
      if (*type == EntryType::Link) {
        auto target = RealPath(disk);
        if (!target) return Fail(Errorf("client folder: %q is a symbolic link that cannot be followed: %w", rel, target.error()));
        if (!within(*target, root_)) {
          return Fail(Errorf("client folder: %q is a symbolic link that leads outside the folder", rel));
        }
        real = *target;
        type = TypeAt(disk, true, "stat " + disk);
        if (!type) return Fail(type);
      }
      if (*type == EntryType::File) {
        if (auto r = add(rel, disk); !r) return r;
      } else if (*type == EntryType::Folder) {
        // Testing for containment, not just equality, matters after a link has skipped levels:
        // with the chain {/c, /c/x/y}, a link to /c/x is refused although /c/x is not in the
        // chain. A link to a folder outside the chain is followed, and its files are also listed
        // under the link's path.
        if (std::ranges::any_of(chain, [&](const std::string& up) { return within(up, real); })) {
          return Fail(Errorf("client folder: %q is a symbolic link to a folder that contains it", rel));
        }
        chain.push_back(real);
        if (auto r = walk(disk, rel, chain); !r) return r;
        chain.pop_back();
      } else {
        return Fail(Errorf("client folder: %q is neither a regular file nor a folder", rel));
      }
    }
    return {};
  }

  std::vector<ClientFile> take() && { return std::move(files_); }

 private:
  Result<void> add(const std::string& rel, const std::string& disk) {
    // The launcher reads "\" as a separator and refuses some names; publish only
    // paths it will install under exactly the same name.
    auto normal = manifest::NormalizePath(rel);
    if (!normal) return Fail(Errorf("client folder: %q cannot be published: %w", rel, normal.error()));
    if (*normal != rel) {
      return Fail(Errorf("client folder: %q cannot be published: the launcher would install it as %q", rel, *normal));
    }
    files_.push_back({rel, disk});
    return {};
  }

  std::string root_;
  std::vector<ClientFile> files_;
};

}  // namespace

Result<std::vector<ClientFile>> ListClientFiles(const std::string& root) {
  auto type = TypeAt(root, true, "client folder " + root);
  if (!type) return Fail(type);
  if (*type != EntryType::Folder) return Fail(Errorf("client folder: %s is not a folder", root));
  auto real = RealPath(root);
  if (!real) return Fail(real);
  Walker walker(*real);
  std::vector<std::string> chain{*real};
  if (auto r = walker.walk(root, "", chain); !r) return Fail(r);
  std::vector<ClientFile> files = std::move(walker).take();
  // Makes the order independent of how the folders were read. Whole paths are compared by byte, so
  // "a.txt" comes before "a/b".
  std::ranges::sort(files, {}, &ClientFile::path);
  return files;
}

}  // namespace vxo::publish
