// The decoding of a source's stream into the file's bytes, by the source's kind: plain
// (the stream is the file), xz, zstd. Feed the stream's bytes, receive the file's through the
// sink; Finish ends the stream and fails when it is incomplete.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "manifest/manifest.h"

namespace vxo::updater {

class StreamDecoder {
 public:
  using Sink = std::function<vxo::Result<void>(std::string_view)>;
  virtual ~StreamDecoder() = default;
  [[nodiscard]] virtual vxo::Result<void> Write(std::string_view stream) = 0;
  [[nodiscard]] virtual vxo::Result<void> Finish() = 0;
};

// An xz or zstd source: its stream is not the file itself.
bool IsCompressed(const manifest::Source& source);

// The decoder for `source`'s kind. Errors are the decoder's own (callers say where).
[[nodiscard]] vxo::Result<std::unique_ptr<StreamDecoder>> OpenDecoder(const manifest::Source& source,
                                                                      StreamDecoder::Sink sink);

}  // namespace vxo::updater
