/*
 * Links the stages of a chunked download with callbacks, so bytes written to one stage reach the
 * next only when it passes them on. Fetched bytes enter at the transfer stage and local ones at
 * the chunk check. TakeUp belongs before either, since it sets the starting offset; Finish then
 * confirms that all chunks came, and Keep stops the destructor from taking the progress back.
 */
#include "updater/pipeline/assembly.h"

#include "base/fmt.h"
#include "updater/reason.h"

namespace vxo::updater::pipeline {

Assembly::Assembly(const Setup& s)
    : ctx_(s.ctx),
      meter_(s.meter),
      index_(s.index),
      target_(s.target),
      digest_([this](std::string_view bytes) { return target_.Write(bytes); }),
      installed_(
          s.file.Size, [this](int64_t n) { meter_.Work(n); },
          [this](std::string_view bytes) { return digest_.Write(bytes); }),
      check_(s.index, 0, [this](std::string_view bytes) { return installed_.Write(bytes); }),
      transfer_(s.ctx, s.limit, [this](int64_t n) { meter_.Received(n); },
                [this](std::string_view bytes) { return check_.Write(bytes); }) {}

Assembly::~Assembly() {
  if (!committed_ && installed_.Count() != 0) meter_.Count(-installed_.Count());
}

vxo::Result<int64_t> Assembly::TakeUp() {
  if (auto r = target_.Open(); !r) return Fail(r);
  int64_t good = 0;
  bool stopped = false;
  ChunkCheck prefix(index_, 0, [&](std::string_view chunk) -> vxo::Result<void> {
    // Absorb feeds the digest without writing, as these bytes are already in the target.
    digest_.Absorb(chunk);
    good += static_cast<int64_t>(chunk.size());
    return {};
  });
  auto read = target_.ReadBack([&](std::string_view bytes) -> vxo::Result<void> {
    if (auto err = ctx_.Err()) return Fail(*err);
    // After a bad chunk the rest is read and ignored, so the read-back ends normally and the good
    // beginning is kept.
    if (stopped) return {};
    if (auto r = prefix.Write(bytes); !r) {
      if (!As<CorruptData>(r.error())) return r;
      stopped = true;  // the part's bytes from this chunk on are not the file's
    }
    return {};
  });
  if (!read) return Fail(read);
  // A size that cannot be read also leads to the cut.
  if (auto held = target_.Size(); !held || *held != good) {
    if (auto cut = target_.Truncate(good); !cut) return Fail(cut);
  }
  // The check, the count and the bar must all resume at the same offset as the digest.
  check_.StartAt(prefix.NextChunk());
  installed_.Set(good);
  meter_.Count(good);
  return good;
}

vxo::Result<void> Assembly::Fetched(std::string_view bytes) {
  if (auto r = target_.Open(); !r) return r;
  return transfer_.Write(bytes);
}

vxo::Result<void> Assembly::Local(std::string_view bytes) {
  if (auto r = target_.Open(); !r) return r;
  if (auto r = check_.Write(bytes); !r) {
    if (!As<CorruptData>(r.error())) return r;
    // Wrapping keeps the CorruptData payload within reach of callers.
    return Fail(Errorf("the local copy changed while it was read: %w", r.error()));
  }
  return {};
}

vxo::Result<void> Assembly::Finish() {
  if (auto r = target_.Open(); !r) return r;
  if (!check_.Done()) {
    return Fail(Error::WithPayload(
        Sprintf("the chunks ended at byte %d of %d", installed_.Count(), index_.fileSize),
        CorruptData{.kind = CorruptData::Kind::SizeMismatch}));
  }
  return {};
}

}  // namespace vxo::updater::pipeline
