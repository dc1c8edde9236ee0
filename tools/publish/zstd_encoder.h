// Streaming zstd compression of the published copies (libzstd), the format the
// launcher decodes fastest while it downloads. One frame per file, with its content
// size and checksum, at the level chosen so that the copies stay within a tenth of the
// xz ones (see kZstdLevel).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace vxo::publish {

// zstd level 19: measured file by file on 146 MB of libraries, programs and fonts
// (266 files), the copies at this level come to 1.09 times the xz ones (preset 6);
// level 17 to 1.14, level 15 to 1.22. Long-distance matching (a 128 MiB window) gains
// 0.2 % on the same files, and the "ultra" level 22 with it another 0.05 %, while the
// launcher's decoder would keep up to the whole window per download (the level's own
// window is at most 8 MiB, as xz's dictionary): neither is used.
inline constexpr int kZstdLevel = 19;

class ZstdEncoder {
 public:
  using Sink = std::function<Result<void>(std::string_view)>;

  // `size`: the input's size when known, which the frame records (the launcher's
  // decoder then needs no larger window than the file); the input must then have
  // exactly that size.
  [[nodiscard]] static Result<ZstdEncoder> Create(Sink sink, std::optional<uint64_t> size);
  ZstdEncoder(ZstdEncoder&&) noexcept;
  ZstdEncoder& operator=(ZstdEncoder&&) noexcept;
  ~ZstdEncoder();

  [[nodiscard]] Result<void> Write(std::string_view data);
  // Ends the frame; nothing may be written afterwards.
  [[nodiscard]] Result<void> Finish();

 private:
  struct State;
  explicit ZstdEncoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vxo::publish
