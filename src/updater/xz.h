// A streaming xz (.xz container) decoder: feed compressed bytes, receive the
// decompressed bytes through a callback.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "updater/decoder.h"

namespace vxo::updater {

class XZDecoder final : public StreamDecoder {
 public:
  [[nodiscard]] static vxo::Result<std::unique_ptr<XZDecoder>> Create(Sink sink);
  ~XZDecoder() override;
  // Decodes one chunk of compressed input.
  [[nodiscard]] vxo::Result<void> Write(std::string_view compressed) override;
  // Ends the stream; fails when it is incomplete.
  [[nodiscard]] vxo::Result<void> Finish() override;

 private:
  struct State;
  explicit XZDecoder(std::unique_ptr<State> s);
  vxo::Result<void> run(bool finish);
  std::unique_ptr<State> s_;
};

}  // namespace vxo::updater
