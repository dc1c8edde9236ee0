// Opening and saving the Quick Login file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/fmt.h"
#include "platform/files.h"
#include "quicklogin/sealed.h"

namespace vxo::quicklogin {
namespace {

// Creates or truncates `path` (owner-only), writes `data`, flushes it to the disk and
// closes it; the first failure wins.
Result<void> writeSynced(const std::string& path, std::string_view data) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(ErrnoError("open " + path, errno));
  Result<void> r = platform::WriteAll(fd, data);
  if (r && ::fchmod(fd, 0600) != 0) r = Fail(ErrnoError("chmod " + path, errno));  // a stale file keeps its mode
  if (r && ::fsync(fd) != 0) r = Fail(ErrnoError("sync " + path, errno));
  if (::close(fd) != 0 && r) r = Fail(ErrnoError("close " + path, errno));
  return r;
}

}  // namespace

std::pair<Store, List> Store::Open(std::string path, KeyStore& keys, std::optional<logging::Logger> log) {
  Store s(std::move(path), std::move(log));
  auto loaded = keys.LoadKey();
  std::string key;
  if (!loaded) {
    s.warn("the stored Quick Login key cannot be used; creating a new one", "error", loaded.error());
  } else {
    key = std::move(*loaded);
  }
  if (key.size() != kKeySize) {
    auto fresh = newKey();
    if (!fresh) {
      s.warn("could not create a Quick Login key; profiles will not be saved");
      s.persist_ = false;
      return {std::move(s), List{}};
    }
    key = std::move(*fresh);
    if (!keys.SaveKey(key)) {
      s.warn("the Quick Login key could not be stored; profiles will last only until the launcher closes");
      s.persist_ = false;
    }
  }
  s.key_ = std::move(key);

  auto list = s.read();
  if (list) return {std::move(s), std::move(*list)};
  s.warn("the Quick Login file cannot be read with this computer's key; deleting it", "path", s.path_, "error",
         list.error());
  if (std::remove(s.path_.c_str()) != 0 && errno != ENOENT) {
    s.warn("could not delete the unreadable Quick Login file", "path", s.path_, "error",
           ErrnoError("remove " + s.path_, errno));
  }
  return {std::move(s), List{}};
}

Result<List> Store::read() const {
  auto data = platform::ReadFile(path_);
  if (!data) {
    if (ErrnoOf(data.error()) == ENOENT) return List{};
    return Fail(data.error());
  }
  auto plain = unseal(key_, *data);
  if (!plain) return Fail(plain.error());
  return decodeList(*plain);
}

Result<void> Store::Save(const List& list) const {
  if (!persist_) return {};
  auto sealed = seal(key_, encodeList(list));
  if (!sealed) return Fail(sealed.error());
  std::string tmp = path_ + ".tmp";
  if (auto w = writeSynced(tmp, *sealed); !w) {
    std::remove(tmp.c_str());
    return Fail(Errorf("quicklogin: writing %s: %w", tmp, w.error()));
  }
  if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
    Error err = ErrnoError("rename " + tmp, errno);
    std::remove(tmp.c_str());
    return Fail(Errorf("quicklogin: replacing %s: %w", path_, err));
  }
  return {};
}

}  // namespace vxo::quicklogin
