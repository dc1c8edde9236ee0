#include "log_store.h"

#include <algorithm>
#include <charconv>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/files.h"
#include "platform/tree.h"

namespace vxo::devserver {
namespace {

// The id of a stored log's file name ("12.log"), or 0.
uint64_t idOf(const std::string& name) {
  // The whole stem has to be a number that fits 64 bits: "12.log" gives 12, while "12a.log" and
  // ".log" give 0 and so do not affect the highest id.
  if (!name.ends_with(".log")) return 0;
  const std::string_view digits(name.data(), name.size() - 4);
  uint64_t id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  return ec == std::errc() && end == digits.data() + digits.size() ? id : 0;
}

Result<platform::Folder> openFolder(const std::string& dir) {
  auto tree = platform::Tree::Open(dir);
  if (!tree) return Fail(tree.error());
  return tree->OpenFolder(".", false);
}

}  // namespace

Result<std::unique_ptr<LogStore>> LogStore::Open(const std::string& dir) {
  // The folder is the owner's alone (the logs hold players' machines); its parents are
  // ordinary folders.
  if (const std::string parent = filepath::Dir(dir); parent != dir && parent != ".") {
    if (auto made = platform::MkdirAll(parent); !made) {
      return Fail(Errorf("logs: creating the folder %s: %w", dir, made.error()));
    }
  }
  if (auto made = platform::MkdirAll(dir, platform::Permissions::OwnerOnly); !made) {
    return Fail(Errorf("logs: creating the folder %s: %w", dir, made.error()));
  }
  auto folder = openFolder(dir);
  auto names = folder ? folder->Names() : Result<std::vector<std::string>>(Fail(folder.error()));
  if (!names) return Fail(Errorf("logs: listing the folder %s: %w", dir, names.error()));
  uint64_t highest = 0;
  for (const auto& name : *names) highest = std::max(highest, idOf(name));
  return std::unique_ptr<LogStore>(new LogStore(dir, highest + 1));
}

Result<LogStore::Stored> LogStore::Save(std::string_view content) {
  auto folder = openFolder(dir_);
  if (!folder) return Fail(Errorf("logs: opening the folder %s: %w", dir_, folder.error()));
  while (true) {
    const uint64_t id = next_.fetch_add(1);
    const std::string name = std::to_string(id) + ".log";
    const std::string path = filepath::Join({dir_, name});
    // Exclusive creation claims the id, also against another server on the same folder.
    auto file = folder->CreateNew(name, platform::Permissions::OwnerOnly);
    if (!file && platform::IsFsError(file.error(), platform::FsError::Exists)) continue;
    if (!file) return Fail(Errorf("logs: creating %s: %w", path, file.error()));
    auto written = platform::WriteAll(file->get(), content);
    if (auto closed = file->Close(); !closed && written) written = Fail(closed.error());
    if (!written) {
      (void)folder->Remove(name);
      return Fail(Errorf("logs: %s: %w", path, written.error()));
    }
    return Stored{id, path};
  }
}

}  // namespace vxo::devserver
