// Temporary files, the part every system shares: names, the retry on a locked target,
// the life of the file and its commit. The calls on an open file are linux/ and win/.
#include "platform/temp_file.h"

#include <random>
#include <thread>

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/files.h"
#include "platform/temp_folder.h"

namespace vxo::platform {
namespace {

constexpr size_t kMaxNameBytes = 255;
constexpr int kNameTries = 100;

// Access denied, as a permission failure (a read-only file system is one too).
bool isDenied(const Error& err) { return IsFsError(err, FsError::Denied) || IsFsError(err, FsError::ReadOnly); }
bool isLocked(const Error& err) { return IsFsError(err, FsError::Locked); }

}  // namespace

// The Tree lives only for this call; the Folder handed back goes on without it.
Result<Folder> FolderOf(const std::string& path) {
  auto tree = Tree::Open(filepath::Dir(path));
  if (!tree) return Fail(tree);
  return tree->OpenFolder(".", false);
}

std::string FitName(std::string_view name, size_t added) {
  if (name.size() + added <= kMaxNameBytes) return std::string(name);
  // `n` is the first byte to be dropped, and it moves back while that byte continues a UTF-8
  // character. With 254 bytes of two-byte characters and 12 added, n starts at 243, the second
  // half of a character, and ends at 242. If `added` alone fills the limit, the result is empty.
  size_t n = added < kMaxNameBytes ? kMaxNameBytes - added : 0;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return std::string(name.substr(0, n));
}

std::string HiddenTempName(std::string_view target) {
  static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // One generator per thread, so names can be made on several threads without a lock.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string random(6, '\0');
  for (char& c : random) c = kChars[rng() % kChars.size()];
  // The literal counts the leading dot together with ".tmp-": 6 bytes, and 12 with the random
  // part. A target longer than 243 bytes is therefore cut.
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
  // One attempt more than there are waits, so with no waits there is a single attempt. The loop
  // also ends as soon as the failure is something other than a lock. `waited` adds up the waits
  // asked for, not the time measured.
  for (size_t i = 0; !r && isLocked(r.error()) && i < waits.size(); ++i) {
    std::this_thread::sleep_for(waits[i]);
    waited += waits[i];
    r = attempt();
  }
  if (!r) return Fail(r);
  return waited;
}

// own_ is declared before folder_ and so is set first; folder_ then points either into this object
// or at the caller's folder.
TempFile::TempFile(std::optional<Folder> own, const Folder* folder, std::string target, std::string name, OwnedFd fd)
    : own_(std::move(own)),
      folder_(own_ ? &*own_ : folder),
      target_(std::move(target)),
      name_(std::move(name)),
      fd_(std::move(fd)) {}

// A pointer to an owned folder must be aimed at this object's copy, since the other's points into
// the object moved from. Clearing the other's live_ keeps its destructor from removing the file
// that now belongs here.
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
    // The file held so far is given up while its folder and name are still known; after the
    // assignments below nothing could find it.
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

// Clearing live_ first makes a second call do nothing. The file is closed before it is removed,
// because Windows does not generally delete a file that is open. Failures are dropped, as the
// destructor has nobody to report them to.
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
    // Only a taken name is worth another try. Any other failure ends the loop at once, and after
    // 100 taken names the last failure is returned.
    if (!IsFsError(fd.error(), FsError::Exists) || tries >= kNameTries) return Fail(fd);
  }
}

Result<TempFile> TempFile::Create(const Folder& folder, std::string target, const Namer& namer, Permissions permissions) {
  auto made = createNew(folder, namer, permissions);
  if (!made) return Fail(made);
  return TempFile(std::nullopt, &folder, std::move(target), std::move(made->first), std::move(made->second));
}

Result<TempFile> TempFile::Create(const std::string& path, Permissions permissions, const Namer& namer) {
  auto folder = FolderOf(path);
  if (!folder) return Fail(folder);
  std::string target = filepath::Base(path);
  // The lambda refers to `target`, which may therefore be moved away only after createNew is done
  // with the namer.
  Namer hidden = [&] { return HiddenTempName(target); };
  auto made = createNew(*folder, namer ? namer : hidden, permissions);
  if (!made) return Fail(made);
  return TempFile(std::move(*folder), nullptr, std::move(target), std::move(made->first), std::move(made->second));
}

Result<int64_t> TempFile::Size() const {
  auto info = Inspect(fd_.get(), Path());
  if (!info) return Fail(info);
  return static_cast<int64_t>(info->size);
}

std::string TempFile::Path() const { return filepath::Join({folder_->shown_, name_}); }

Result<void> TempFile::Write(std::string_view bytes) { return WriteAll(fd_.get(), bytes); }

Result<void> TempFile::Close() {
  // Closing twice is no failure. Release gives the descriptor up before the close, so a close that
  // fails is not tried again by discard.
  if (!fd_.Valid()) return {};
  return CloseFd(fd_.Release(), Path());  // "close <path>: ..."
}

// The order matters: the sync needs the open file, and the move comes only after a successful
// close. Until the move succeeds live_ stays true, so a failure leaves the file to the destructor
// or to another Commit.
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
  // The temporary name is gone now. If syncing the folder fails, the commit reports it although
  // the target is already replaced, and the destructor must not remove anything.
  live_ = false;
  if (options.durable) {
    if (auto synced = syncFolder(); !synced) return Fail(synced);
  }
  return *waited;
}

// One try at the move, run again from the start by RetryWhileLocked. Replace stops after the first
// rename; only Force goes on to clear the target.
Result<void> TempFile::moveOnce(Existing existing) {
  if (existing == Existing::Refuse) return refuseOnce();
  auto renamed = folder_->Rename(name_, target_);
  if (renamed || existing == Existing::Replace) return renamed;
  const Error& err = renamed.error();
  if (!isDenied(err) && !IsFsError(err, FsError::Exists)) {
    // When the target cannot be removed, the first rename's failure is returned rather than the
    // removal's, so a lock is still seen as one by the retry. A target already gone counts as
    // removed.
    if (auto rm = folder_->Remove(target_); !rm && !IsFsError(rm.error(), FsError::NotFound)) return Fail(renamed);
  } else if (folder_->MakeWritable(target_)) {
    if (auto rm = folder_->Remove(target_); !rm && !IsFsError(rm.error(), FsError::NotFound)) return Fail(rm);
  }
  return folder_->Rename(name_, target_);
}

}  // namespace vxo::platform
