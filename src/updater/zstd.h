// A streaming zstd decoder: feed compressed bytes, receive the decompressed bytes
// through a callback. One frame or several in a row (skippable frames included); bytes
// that do not start a frame after one are corrupt data, as is a stream that ends
// inside a frame.
#pragma once

#include <memory>
#include <string_view>

#include "base/error.h"
#include "updater/decoder.h"

namespace vxo::updater {

class ZstdDecoder final : public StreamDecoder {
 public:
  [[nodiscard]] static vxo::Result<std::unique_ptr<ZstdDecoder>> Create(Sink sink);
  ~ZstdDecoder() override;
  [[nodiscard]] vxo::Result<void> Write(std::string_view compressed) override;
  [[nodiscard]] vxo::Result<void> Finish() override;

 private:
  struct State;
  explicit ZstdDecoder(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace vxo::updater
