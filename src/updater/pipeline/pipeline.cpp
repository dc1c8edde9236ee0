/*
 * Wires one attempt's steps together and keeps the progress count equal to what installed_ holds.
 * Write opens the target and pushes stream bytes through to it, and Finish lets the decoder end
 * its stream. That count is also what StartOver and the destructor take back from the meter. The
 * steps call each other through captured pointers to the Pipeline, so it must stay at one address.
 */
#include "updater/pipeline/pipeline.h"

#include "base/fmt.h"

namespace vxo::updater::pipeline {

namespace {

// A plain source's bytes are held to the file's size as they are decoded, so the
// source's own count needs no cap of its own.
int64_t transferCap(const manifest::Source& source, const manifest::File& f) {
  return IsCompressed(source) ? f.MaxTransferred(source) : ByteCount::kNoCap;
}

}  // namespace

Pipeline::Pipeline(const Setup& s)
    : ctx_(s.ctx),
      meter_(s.meter),
      target_(s.target),
      digest_([this](std::string_view bytes) { return target_.Write(bytes); }),
      installed_(
          s.file.Size, [this](int64_t n) { meter_.Work(n); },
          [this](std::string_view bytes) { return digest_.Write(bytes); }),
      transferred_(transferCap(s.source, s.file), nullptr,
                   [this](std::string_view bytes) { return decoder_->Write(bytes); }),
      transfer_(s.ctx, s.limit, [this](int64_t n) { meter_.Received(n); },
                [this](std::string_view bytes) { return transferred_.Write(bytes); }) {}

vxo::Result<std::unique_ptr<Pipeline>> Pipeline::Create(const Setup& setup) {
  std::unique_ptr<Pipeline> p(new Pipeline(setup));
  Pipeline* self = p.get();
  auto decoder = OpenDecoder(setup.source, [self](std::string_view bytes) { return self->installed_.Write(bytes); });
  if (!decoder) return Fail(Errorf("opening the compressed stream: %w", decoder.error()));
  // Until this is set, transferred_ would call through a null decoder, so the object is handed out
  // only afterwards.
  p->decoder_ = std::move(*decoder);
  return p;
}

Pipeline::~Pipeline() {
  if (!committed_ && installed_.Count() != 0) meter_.Count(-installed_.Count());
}

vxo::Result<void> Pipeline::Write(std::string_view stream) {
  if (auto r = target_.Open(); !r) return r;
  return transfer_.Write(stream);
}

vxo::Result<void> Pipeline::Finish() {
  if (!target_.IsOpen()) {
    // An empty piece still opens the target, which is how a stream without bytes gets its file.
    if (auto r = Write(""); !r) return r;
  }
  return decoder_->Finish();
}

// The target must be open already, and no new bytes written yet, because Set replaces the count.
// With 6 bytes held of a 10-byte file, the cap then lets 4 more through.
vxo::Result<void> Pipeline::TakeUp(int64_t held) {
  auto read = target_.ReadBack([&](std::string_view bytes) -> vxo::Result<void> {
    if (auto err = ctx_.Err()) return Fail(*err);
    // Absorb, not Write: these bytes are in the file already and would otherwise be written to it
    // again.
    digest_.Absorb(bytes);
    return {};
  });
  if (!read) return read;
  installed_.Set(held);
  meter_.Count(held);
  return {};
}

vxo::Result<void> Pipeline::StartOver() {
  digest_.Reset();
  // Reads the count, so it must run before Set(0).
  meter_.Count(-installed_.Count());
  installed_.Set(0);
  return target_.Truncate(0);
}

}  // namespace vxo::updater::pipeline
