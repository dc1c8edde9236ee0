/*
 * Keeps each log in a file of its own, named by a rising number. Open prepares the folder and
 * scans it once for the highest number in use; Save then takes numbers from an atomic counter and
 * lets the file system decide whether each is still free. A log that cannot be written completely
 * is removed again.
 */
#include "log_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>

#include "base/fmt.h"

namespace vxo::devserver {
namespace {

namespace fs = std::filesystem;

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

// write may take only part of the data or be interrupted by a signal, so it is repeated until
// nothing is left.
Result<void> writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ErrnoError("writing", errno));
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<LogStore>> LogStore::Open(const std::string& dir) {
  std::error_code ec;
  // True only if the folder was created just now; an existing one keeps its permissions.
  if (fs::create_directories(dir, ec)) {
    fs::permissions(dir, fs::perms::owner_all, ec);
  }
  if (ec || !fs::is_directory(dir)) {
    return Fail(ErrnoError(Sprintf("logs: creating the folder %s", dir), ec ? ec.value() : ENOTDIR));
  }
  uint64_t highest = 0;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    highest = std::max(highest, idOf(it->path().filename().string()));
  }
  if (ec) return Fail(ErrnoError(Sprintf("logs: listing the folder %s", dir), ec.value()));
  return std::unique_ptr<LogStore>(new LogStore(dir, highest + 1));
}

Result<LogStore::Stored> LogStore::Save(std::string_view content) {
  while (true) {
    const uint64_t id = next_.fetch_add(1);
    const std::string path = (fs::path(dir_) / (std::to_string(id) + ".log")).string();
    // Exclusive creation claims the id, also against another server on the same folder.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return Fail(ErrnoError(Sprintf("logs: creating %s", path), errno));
    auto written = writeAll(fd, content);
    // close can report a late write error, but an earlier failure takes precedence.
    if (::close(fd) != 0 && written) written = Fail(ErrnoError("closing", errno));
    if (!written) {
      ::unlink(path.c_str());
      return Fail(Errorf("logs: %s: %w", path, written.error()));
    }
    return Stored{id, path};
  }
}

}  // namespace vxo::devserver
