// A streaming xz (.xz container) decoder: feed compressed bytes, receive the
// decompressed bytes through a callback.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace vxo::updater {

class XZDecoder {
 public:
  using Sink = std::function<vxo::Result<void>(std::string_view)>;
  [[nodiscard]] static vxo::Result<std::unique_ptr<XZDecoder>> Create(Sink sink);
  ~XZDecoder();
  // Decodes one chunk of compressed input.
  [[nodiscard]] vxo::Result<void> Write(std::string_view compressed);
  // Ends the stream; fails when it is incomplete.
  [[nodiscard]] vxo::Result<void> Finish();

 private:
  struct State;
  explicit XZDecoder(std::unique_ptr<State> s);
  vxo::Result<void> run(bool finish);
  std::unique_ptr<State> s_;
};

}  // namespace vxo::updater
