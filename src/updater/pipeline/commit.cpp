/*
 * Takes a fully received temporary file to the target's name, or refuses it. A failed size or hash
 * check removes the file, so no later attempt can resume bad bytes; a failure to flush, close or
 * move leaves it to TempTarget's own rules.
 */
#include "updater/pipeline/commit.h"

#include "base/fmt.h"
#include "updater/reason.h"
#include "updater/updater.h"

namespace vxo::updater::pipeline {

vxo::Result<std::chrono::milliseconds> CheckAndCommit(TempTarget& target, const manifest::File& f, int64_t written,
                                                      std::string_view digest, Flusher& flusher,
                                                      std::span<const std::chrono::milliseconds> lockedWaits) {
  // Pipeline caps the count at f.Size, so a count taken from Pipeline::Written can only be short
  // here: 8 of 10 bytes gives "got 8 bytes, expected 10".
  if (written != f.Size) {
    target.Remove();
    return Fail(Error::WithPayload(Sprintf("got %d bytes, expected %d", written, f.Size),
                                   CorruptData{.kind = CorruptData::Kind::SizeMismatch}));
  }
  if (!f.MatchesHash(digest)) {
    target.Remove();  // the next attempt downloads it whole
    return Fail(Error::WithPayload("the downloaded file failed its hash check",
                                   CorruptData{.kind = CorruptData::Kind::HashMismatch}));
  }
  // Flushing works on the open file, so it has to come before Close.
  if (auto flushed = flusher.File(target.File()); !flushed) return Fail(flushed);
  if (auto closed = target.Close(); !closed) return Fail(closed);
  auto waited = target.Commit({.existing = platform::Existing::Force, .lockedWaits = lockedWaits});
  if (!waited) {
    // A kept part stays: it is whole and checked, and the next attempt only moves it.
    if (IsFsError(waited.error(), FsError::IsFolder)) return Fail(pathConflictError(f.Path));
    return Fail(waited);
  }
  return *waited;
}

}  // namespace vxo::updater::pipeline
