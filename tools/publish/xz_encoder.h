// Streaming xz compression of the published copies (liblzma, preset 6, CRC64 check),
// the format the launcher decodes while it downloads.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace vxo::publish {

class XzEncoder {
 public:
  // Receives each piece of compressed output.
  using Sink = std::function<Result<void>(std::string_view)>;

  // `sizeHint`: the input's size when known (0: unknown), to size the dictionary.
  [[nodiscard]] static Result<XzEncoder> Create(Sink sink, uint64_t sizeHint = 0);
  XzEncoder(XzEncoder&&) noexcept;
  XzEncoder& operator=(XzEncoder&&) noexcept;
  ~XzEncoder();

  [[nodiscard]] Result<void> Write(std::string_view data);
  // Ends the stream; nothing may be written afterwards.
  [[nodiscard]] Result<void> Finish();

 private:
  struct State;
  explicit XzEncoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vxo::publish
