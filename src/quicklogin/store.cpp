// Opening and saving the Quick Login file.

#include "base/filepath.h"
#include "base/fmt.h"
#include "platform/files.h"
#include "platform/temp_file.h"
#include "quicklogin/sealed.h"

namespace vxo::quicklogin {
namespace {

// The sealed list in `tmp` (owner-only), flushed to the disk and closed; the first
// failure wins.
Result<platform::TempFile> writeSynced(const std::string& path, const std::string& tmp, std::string_view data) {
  auto file = platform::TempFile::Reuse(path, filepath::Base(tmp), platform::Permissions::OwnerOnly);
  if (!file) return Fail(file);
  if (auto r = file->Write(data); !r) return Fail(r);
  if (auto r = file->Sync(); !r) return Fail(r);
  if (auto r = file->Close(); !r) return Fail(r);
  return file;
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
  // Kept as it is: it may be another user's of this client folder, or readable again
  // once the key is. Saving profiles replaces it.
  s.warn("the Quick Login file cannot be read with this computer's key; it is kept until profiles are saved", "path",
         s.path_, "error", list.error());
  return {std::move(s), List{}};
}

Result<List> Store::read() const {
  auto data = platform::ReadFile(path_);
  if (!data) {
    if (IsFsError(data.error(), FsError::NotFound)) return List{};
    return Fail(data);
  }
  auto plain = unseal(key_, *data);
  if (!plain) return Fail(plain);
  return decodeList(*plain);
}

Result<void> Store::Save(const List& list) const {
  if (!persist_) return {};
  auto sealed = seal(key_, encodeList(list));
  if (!sealed) return Fail(sealed);
  std::string tmp = path_ + ".tmp";
  auto file = writeSynced(path_, tmp, *sealed);
  if (!file) return Fail(Errorf("quicklogin: writing %s: %w", tmp, file.error()));
  if (auto moved = file->Commit(); !moved) return Fail(Errorf("quicklogin: replacing %s: %w", path_, moved.error()));
  return {};
}

}  // namespace vxo::quicklogin
