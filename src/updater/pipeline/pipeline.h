// Internal to the update engine: one attempt's chain of parts, from the network to the
// target's temporary file:
//   Transfer (the rate limit, the rate shown)
//   -> ByteCount (at most the source's published bytes)
//   -> the source's decoder (plain, xz, zstd)
//   -> ByteCount (at most the file's size; the bar)
//   -> Digest (SHA-512 of the file's bytes)
//   -> TempTarget (the temporary file, made when the first bytes arrive).
// A whole download and one resumed from a kept part use the same chain; a resumed one
// first takes up the part's bytes (TakeUp). Errors name no file: the caller adds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "manifest/manifest.h"
#include "updater/decoder.h"
#include "updater/pipeline/parts.h"
#include "updater/pipeline/temp_target.h"
#include "updater/speed.h"

namespace vxo::updater::pipeline {

class Pipeline {
 public:
  struct Setup {
    const Context& ctx;
    RateLimit* limit;  // null: no limit
    PhaseMeter& meter;
    const manifest::Source& source;
    const manifest::File& file;
    TempTarget& target;
  };
  // Fails when the source's decoder cannot start ("opening the compressed stream: ...").
  [[nodiscard]] static vxo::Result<std::unique_ptr<Pipeline>> Create(const Setup& setup);
  // The bytes counted for the bar are taken back unless the file was committed (Keep).
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // One piece of the source's stream, as it arrives.
  [[nodiscard]] vxo::Result<void> Write(std::string_view stream);
  // The stream ended: the decoder must be at the end of its stream. An empty stream
  // still makes the (empty) file.
  [[nodiscard]] vxo::Result<void> Finish();

  // The kept part's bytes (`held` of them), read back into the digest and counted as
  // done, so that the digest covers the whole file at the end.
  [[nodiscard]] vxo::Result<void> TakeUp(int64_t held);
  // Forgets every byte so far and empties the file: the next bytes are the file's first.
  [[nodiscard]] vxo::Result<void> StartOver();

  int64_t Written() const { return installed_.Count(); }
  std::string Sum() const { return digest_.Sum(); }
  // The file is in place: its bytes stay counted.
  void Keep() { committed_ = true; }

 private:
  explicit Pipeline(const Setup& setup);

  const Context& ctx_;
  PhaseMeter& meter_;
  TempTarget& target_;
  Digest digest_;
  ByteCount installed_;
  std::unique_ptr<StreamDecoder> decoder_;
  ByteCount transferred_;
  Transfer transfer_;
  bool committed_ = false;
};

}  // namespace vxo::updater::pipeline
