/*
 * Answers file and folder queries over a stack of sorted, read-only entry lists. A name is first
 * checked by ValidPath, then turned into a full path with the sub-tree prefix, then searched by
 * bisection in each layer in order, where the first layer that knows it decides. Folders are not
 * stored: they exist only because some entry lies below them. Results are views into the layers,
 * so the layers must stay alive while a view is in use, and every list must be sorted by name for
 * the search to work.
 */
#include "assets/fs.h"

#include <algorithm>
#include <set>

#include "base/fmt.h"

namespace vxo::assets {

const Error kNotExist("file does not exist");
const Error kInvalid("invalid argument");

namespace {

// Gives texts such as "open theme/a.png: file does not exist". The cause is wrapped with %w, so
// callers can still test for it.
Error pathError(std::string_view op, std::string_view name, const Error& cause) {
  return Errorf("%s %s: %w", op, name, cause);
}

// The pointer leads into the tree's own list, and null means no such file. A folder name is not
// found here.
const Tree::Entry* findFile(const Tree& t, std::string_view name) {
  auto it = std::lower_bound(t.entries.begin(), t.entries.end(), name,
                             [](const Tree::Entry& e, std::string_view n) { return e.name < n; });
  return it != t.entries.end() && it->name == name ? &*it : nullptr;
}

// First entry whose name starts with `dir` + "/" (so the folder exists), or end.
std::vector<Tree::Entry>::const_iterator dirStart(const Tree& t, const std::string& dirSlash) {
  // The slash has to be part of the key. Names such as "a-b" and "a.txt" sort before "a/", so a
  // search for "a" alone could stop at one of them instead of the folder's first entry.
  return std::lower_bound(t.entries.begin(), t.entries.end(), std::string_view(dirSlash),
                          [](const Tree::Entry& e, std::string_view n) { return e.name < n; });
}

bool isDir(const Tree& t, std::string_view name) {
  // The empty name is the root, which exists once the tree has any entry.
  if (name.empty()) return !t.entries.empty();
  std::string dirSlash = std::string(name) + "/";
  auto it = dirStart(t, dirSlash);
  return it != t.entries.end() && it->name.starts_with(dirSlash);
}

}  // namespace

bool ValidPath(std::string_view name) {
  if (name == ".") return true;
  if (name.empty()) return false;
  size_t i = 0;
  while (true) {
    size_t j = name.find('/', i);
    std::string_view elem = name.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    // An empty element covers three cases at once: "/a" at the start, "a//b" in the middle and
    // "a/" at the end.
    if (elem.empty() || elem == "." || elem == "..") return false;
    if (j == std::string_view::npos) return true;
    i = j + 1;
  }
}

FS FS::FromFiles(const std::map<std::string, std::string>& files) {
  auto tree = std::make_shared<Tree>();
  // Two strings are stored per file. Without the reserve a growing vector would move them, and a
  // short string keeps its bytes inside the object, so views already taken would dangle.
  tree->storage.reserve(files.size() * 2);
  for (const auto& [name, data] : files) {
    tree->storage.push_back(name);
    std::string_view n = tree->storage.back();
    tree->storage.push_back(data);
    tree->entries.push_back({n, tree->storage.back()});
  }
  // std::map is sorted by name already; storage was reserved so views stay valid.
  return FS({tree});
}

FS FS::Overlay(const FS& first, const FS& second) {
  // Only the layers are taken and any prefix is dropped, which is why both must be whole trees.
  // Where both hold a name, `first` wins.
  std::vector<std::shared_ptr<const Tree>> layers = first.layers_;
  layers.insert(layers.end(), second.layers_.begin(), second.layers_.end());
  return FS(std::move(layers));
}

std::string FS::full(std::string_view name) const {
  // For a sub-tree with the prefix "theme/" the root becomes "theme", without the slash; for a
  // whole tree it is the empty string that isDir takes as the root.
  if (name == ".") return prefix_.empty() ? std::string() : prefix_.substr(0, prefix_.size() - 1);
  return prefix_ + std::string(name);
}

Result<std::string_view> FS::ReadFile(std::string_view name) const {
  if (!ValidPath(name)) return Fail(pathError("open", name, kInvalid));
  std::string path = full(name);
  for (const auto& layer : layers_) {
    if (const Tree::Entry* e = findFile(*layer, path)) return e->data;
    // A folder in an earlier layer hides a file of the same name in a later one. This error does
    // not wrap kNotExist, so the two cases can be told apart.
    if (isDir(*layer, path)) return Fail(Errorf("read %s: is a directory", name));
  }
  return Fail(pathError("open", name, kNotExist));
}

Result<FileInfo> FS::Stat(std::string_view name) const {
  if (!ValidPath(name)) return Fail(pathError("stat", name, kInvalid));
  std::string path = full(name);
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is kept.
  std::string base = name == "." ? "." : std::string(name.substr(name.rfind('/') + 1));
  for (const auto& layer : layers_) {
    if (const Tree::Entry* e = findFile(*layer, path)) return FileInfo{base, e->data.size(), false};
    if (isDir(*layer, path)) return FileInfo{base, 0, true};
  }
  return Fail(pathError("stat", name, kNotExist));
}

Result<std::vector<FileInfo>> FS::ReadDir(std::string_view name) const {
  if (!ValidPath(name)) return Fail(pathError("readdir", name, kInvalid));
  std::string path = full(name);
  std::string dirSlash = path.empty() ? std::string() : path + "/";
  // Merges the layers; the ordered map gives the sorted result.
  std::map<std::string, FileInfo, std::less<>> found;
  bool exists = false;
  for (const auto& layer : layers_) {
    if (!isDir(*layer, path)) continue;
    exists = true;
    for (auto it = dirStart(*layer, dirSlash); it != layer->entries.end() && it->name.starts_with(dirSlash); ++it) {
      std::string_view rest = it->name.substr(dirSlash.size());
      size_t slash = rest.find('/');
      // Below "theme/", the entry "theme/c.png" yields the file "c.png", while "theme/a/b.png"
      // yields the folder "a".
      std::string child(rest.substr(0, slash));
      // Skips further files of a folder already listed, and also names that an earlier layer has
      // supplied.
      if (found.contains(child)) continue;
      found.emplace(child, slash == std::string_view::npos ? FileInfo{child, it->data.size(), false}
                                                           : FileInfo{child, 0, true});
    }
  }
  if (!exists) return Fail(pathError("readdir", name, kNotExist));
  std::vector<FileInfo> out;
  out.reserve(found.size());
  for (auto& [_, info] : found) out.push_back(std::move(info));
  return out;
}

Result<FS> FS::Sub(std::string_view dir) const {
  if (!ValidPath(dir)) return Fail(pathError("sub", dir, kInvalid));
  if (dir == ".") return *this;
  auto info = Stat(dir);
  if (!info) return Fail(pathError("sub", dir, kNotExist));
  if (!info->isDir) return Fail(Errorf("sub %s: not a directory", dir));
  // The new prefix is built on the present one, so Sub("a") followed by Sub("b") reads below
  // "a/b/". All layers are passed on, including those without this folder.
  return FS(layers_, full(dir) + "/");
}

}  // namespace vxo::assets
