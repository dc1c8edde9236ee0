// Temporary files: every operation relative to the folder's descriptor, never following
// a link at the last name.
#include "platform/temp_file.h"
#include "platform/linux/permissions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <thread>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/files.h"

namespace vxo::platform {
namespace {

constexpr size_t kMaxNameBytes = 255;
constexpr int kNameTries = 100;
constexpr const char* kNoteAttribute = "user.vxostrel.note";
constexpr size_t kMaxNoteBytes = 4096;

// Access denied, as a permission failure (a read-only file system is one too).
bool isDenied(const Error& err) { return IsFsError(err, FsError::Denied) || IsFsError(err, FsError::ReadOnly); }
bool isLocked(const Error& err) { return IsFsError(err, FsError::Locked); }

Result<Folder> folderOf(const std::string& path) {
  auto tree = Tree::Open(filepath::Dir(path));
  if (!tree) return Fail(tree);
  return tree->OpenFolder(".", false);
}

}  // namespace

std::string FitName(std::string_view name, size_t added) {
  if (name.size() + added <= kMaxNameBytes) return std::string(name);
  size_t n = added < kMaxNameBytes ? kMaxNameBytes - added : 0;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return std::string(name.substr(0, n));
}

std::string HiddenTempName(std::string_view target) {
  static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string random(6, '\0');
  for (char& c : random) c = kChars[rng() % kChars.size()];
  constexpr size_t kAdded = std::string_view("..tmp-").size() + 6;
  // Appended piece by piece: g++ 12 warns (wrongly) about overlapping copies in the
  // optimised build when the pieces are joined with +.
  std::string name = ".";
  name += FitName(target, kAdded);
  name += ".tmp-";
  name += random;
  return name;
}

Result<std::chrono::milliseconds> RetryWhileLocked(const std::function<Result<void>()>& attempt,
                                                   std::span<const std::chrono::milliseconds> waits) {
  std::chrono::milliseconds waited{0};
  auto r = attempt();
  for (size_t i = 0; !r && isLocked(r.error()) && i < waits.size(); ++i) {
    std::this_thread::sleep_for(waits[i]);
    waited += waits[i];
    r = attempt();
  }
  if (!r) return Fail(r);
  return waited;
}

TempFile::TempFile(std::optional<Folder> own, const Folder* folder, std::string target, std::string name, OwnedFd fd)
    : own_(std::move(own)),
      folder_(own_ ? &*own_ : folder),
      target_(std::move(target)),
      name_(std::move(name)),
      fd_(std::move(fd)) {}

TempFile::TempFile(TempFile&& other) noexcept
    : own_(std::move(other.own_)),
      folder_(own_ ? &*own_ : other.folder_),
      target_(std::move(other.target_)),
      name_(std::move(other.name_)),
      fd_(std::move(other.fd_)),
      live_(std::exchange(other.live_, false)),
      kept_(other.kept_) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    discard();
    own_ = std::move(other.own_);
    folder_ = own_ ? &*own_ : other.folder_;
    target_ = std::move(other.target_);
    name_ = std::move(other.name_);
    fd_ = std::move(other.fd_);
    live_ = std::exchange(other.live_, false);
    kept_ = other.kept_;
  }
  return *this;
}

TempFile::~TempFile() { discard(); }

void TempFile::discard() {
  if (!live_) return;
  live_ = false;
  (void)fd_.Close();
  if (!kept_) (void)folder_->Remove(name_);
}

void TempFile::Remove() {
  kept_ = false;
  discard();
}

Result<std::pair<std::string, OwnedFd>> TempFile::createNew(const Folder& folder, const Namer& namer, Permissions permissions) {
  for (int tries = 1;; ++tries) {
    std::string name = namer();
    auto fd = folder.CreateNew(name, permissions);
    if (fd) return std::pair(std::move(name), std::move(*fd));
    if (!IsFsError(fd.error(), FsError::Exists) || tries >= kNameTries) return Fail(fd);
  }
}

Result<TempFile> TempFile::Create(const Folder& folder, std::string target, const Namer& namer, Permissions permissions) {
  auto made = createNew(folder, namer, permissions);
  if (!made) return Fail(made);
  return TempFile(std::nullopt, &folder, std::move(target), std::move(made->first), std::move(made->second));
}

Result<TempFile> TempFile::Create(const std::string& path, Permissions permissions, const Namer& namer) {
  auto folder = folderOf(path);
  if (!folder) return Fail(folder);
  std::string target = filepath::Base(path);
  Namer hidden = [&] { return HiddenTempName(target); };
  auto made = createNew(*folder, namer ? namer : hidden, permissions);
  if (!made) return Fail(made);
  return TempFile(std::move(*folder), nullptr, std::move(target), std::move(made->first), std::move(made->second));
}

Result<TempFile> TempFile::Reuse(const std::string& path, std::string name, Permissions permissions) {
  auto folder = folderOf(path);
  if (!folder) return Fail(ErrnoError("open " + filepath::Join({filepath::Dir(path), name}), ErrnoOf(folder.error())));
  const int dir = folder->fd_.get();
  int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, FileMode(permissions));
  if (fd < 0) {
    Error err = folder->fail("open", name, errno);
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno == EISDIR) (void)::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    return Fail(err);
  }
  TempFile file(std::move(*folder), nullptr, filepath::Base(path), std::move(name), OwnedFd(fd));
  if (auto set = file.SetPermissions(permissions); !set) return Fail(set);  // a leftover keeps its own mode
  return file;
}

Result<TempFile> TempFile::Resume(const Folder& folder, std::string target, std::string name, Permissions permissions) {
  const int dir = folder.fd_.get();
  int fd = ::openat(dir, name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, FileMode(permissions));
  int err = fd < 0 ? errno : 0;
  OwnedFd owned(fd);
  if (fd >= 0) {
    auto info = Inspect(fd, filepath::Join({folder.shown_, name}));
    if (!info) return Fail(info);
    if (info->kind != EntryKind::File) err = EINVAL;  // a FIFO or a device: never ours to write
  }
  if (err != 0) {
    Error failed = folder.fail("open", name, err);
    if (::unlinkat(dir, name.c_str(), 0) != 0 && errno == EISDIR) (void)::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    return Fail(failed);
  }
  TempFile file(std::nullopt, &folder, std::move(target), std::move(name), std::move(owned));
  file.kept_ = true;
  return file;
}

Result<int64_t> TempFile::Size() const {
  auto info = Inspect(fd_.get(), Path());
  if (!info) return Fail(info);
  return static_cast<int64_t>(info->size);
}

Result<void> TempFile::Truncate(int64_t size) {
  if (::ftruncate(fd_.get(), size) != 0) return Fail(ErrnoError("truncate " + Path(), errno));
  return {};
}

Result<void> TempFile::ReadBack(const std::function<Result<void>(std::string_view)>& read) const {
  std::string buf(1 << 20, '\0');
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd_.get(), buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ErrnoError("read " + Path(), errno));
    if (n == 0) return {};
    if (auto r = read(std::string_view(buf.data(), static_cast<size_t>(n))); !r) return r;
    at += n;
  }
}

std::string TempFile::Note() const {
  std::string note(kMaxNoteBytes, '\0');
  ssize_t n = ::fgetxattr(fd_.get(), kNoteAttribute, note.data(), note.size());
  note.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return note;
}

void TempFile::SetNote(std::string_view note) {
  if (note.empty() || note.size() > kMaxNoteBytes) {
    (void)::fremovexattr(fd_.get(), kNoteAttribute);
    return;
  }
  (void)::fsetxattr(fd_.get(), kNoteAttribute, note.data(), note.size(), 0);
}

std::string TempFile::Path() const { return filepath::Join({folder_->shown_, name_}); }

Result<void> TempFile::Write(std::string_view bytes) { return WriteAll(fd_.get(), bytes); }

Result<void> TempFile::SetPermissions(Permissions permissions) {
  if (::fchmod(fd_.get(), FileMode(permissions)) != 0) return Fail(ErrnoError("chmod " + Path(), errno));
  return {};
}

Result<void> TempFile::Sync() {
  if (::fsync(fd_.get()) != 0) return Fail(ErrnoError("sync " + Path(), errno));
  return {};
}

Result<void> TempFile::Close() {
  if (auto closed = fd_.Close(); !closed) return Fail(ErrnoError("close " + Path(), ErrnoOf(closed.error())));
  return {};
}

Result<std::chrono::milliseconds> TempFile::Commit(const CommitOptions& options) {
  if (!live_) return Fail(Errorf("%s: the temporary file is already committed or removed", Path()));
  if (IsOpen()) {
    if (options.durable) {
      if (auto synced = Sync(); !synced) return Fail(synced);
    }
    if (auto closed = Close(); !closed) return Fail(closed);
  }
  auto waited = RetryWhileLocked([&] { return moveOnce(options.existing); }, options.lockedWaits);
  if (!waited) return Fail(waited);
  live_ = false;
  if (options.durable) {
    if (auto synced = syncFolder(); !synced) return Fail(synced);
  }
  return *waited;
}

Result<void> TempFile::moveOnce(Existing existing) {
  if (existing == Existing::Refuse) return refuseOnce();
  auto renamed = folder_->Rename(name_, target_);
  if (renamed || existing == Existing::Replace) return renamed;
  const Error& err = renamed.error();
  if (!isDenied(err) && !IsFsError(err, FsError::Exists)) {
    if (auto rm = folder_->Remove(target_); !rm && !IsFsError(rm.error(), FsError::NotFound)) return Fail(renamed);
  } else if (folder_->MakeWritable(target_)) {
    if (auto rm = folder_->Remove(target_); !rm && !IsFsError(rm.error(), FsError::NotFound)) return Fail(rm);
  }
  return folder_->Rename(name_, target_);
}

Result<void> TempFile::refuseOnce() {
  const int dir = folder_->fd_.get();
  if (::renameat2(dir, name_.c_str(), dir, target_.c_str(), RENAME_NOREPLACE) == 0) return {};
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // File systems without RENAME_NOREPLACE: a hard link fails the same way on an existing name.
    if (::linkat(dir, name_.c_str(), dir, target_.c_str(), 0) == 0) {
      (void)::unlinkat(dir, name_.c_str(), 0);
      return {};
    }
    err = errno;
  }
  return Fail(folder_->fail("rename", name_, err));
}

Result<void> TempFile::syncFolder() {
  OwnedFd dir(::openat(folder_->fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) return Fail(ErrnoError("sync " + folder_->shown_, errno));
  return {};
}

}  // namespace vxo::platform
