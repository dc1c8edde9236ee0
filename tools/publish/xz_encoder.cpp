/*
 * Compresses a stream to xz piece by piece through a fixed 64 KiB buffer. Create sets up liblzma,
 * each Write feeds input, and Finish flushes what the encoder still holds; both go through one
 * loop that passes output to the sink, whose error ends the run.
 */
#include "xz_encoder.h"

#include <lzma.h>

#include <algorithm>

#include "base/fmt.h"

namespace vxo::publish {

struct XzEncoder::State {
  lzma_stream stream = LZMA_STREAM_INIT;
  Sink sink;
  char out[65536];

  // Also covers a Create that fails early, since lzma_end accepts a stream that was only
  // initialised.
  ~State() { lzma_end(&stream); }

  // Runs the encoder over `data` with `action`, handing every full or final buffer on.
  Result<void> run(std::string_view data, lzma_action action) {
    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    for (;;) {
      stream.next_out = reinterpret_cast<uint8_t*>(out);
      stream.avail_out = sizeof out;
      lzma_ret ret = lzma_code(&stream, action);
      size_t produced = sizeof out - stream.avail_out;
      if (produced > 0) {
        if (auto r = sink(std::string_view(out, produced)); !r) return r;
      }
      if (ret == LZMA_STREAM_END) return {};
      if (ret != LZMA_OK) return Fail(Errorf("xz: compression failed (liblzma code %d)", static_cast<int>(ret)));
      // A full buffer may mean more output is waiting, so the loop goes round again until there is
      // room to spare.
      if (action == LZMA_RUN && stream.avail_in == 0 && stream.avail_out > 0) return {};
    }
  }
};

XzEncoder::XzEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
XzEncoder::XzEncoder(XzEncoder&&) noexcept = default;
XzEncoder& XzEncoder::operator=(XzEncoder&&) noexcept = default;
// Defaulted here because unique_ptr needs the complete State to delete it.
XzEncoder::~XzEncoder() = default;

Result<XzEncoder> XzEncoder::Create(Sink sink, uint64_t sizeHint) {
  auto state = std::make_unique<State>();
  state->sink = std::move(sink);
  // Preset 6, but with a dictionary no larger than the file: the launcher's decoder
  // allocates the whole dictionary, so a small file must not ask for 8 MiB.
  lzma_options_lzma lzma;
  if (lzma_lzma_preset(&lzma, 6)) return Fail(Error("xz: cannot read the compression preset"));
  // A hint of 100000 gives a 100000-byte dictionary, while 1000 is raised to liblzma's minimum of
  // 4096. The cast cannot truncate, as the hint is below a 32-bit value.
  if (sizeHint > 0 && sizeHint < lzma.dict_size) {
    lzma.dict_size = std::max<uint32_t>(LZMA_DICT_SIZE_MIN, static_cast<uint32_t>(sizeHint));
  }
  lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_ret ret = lzma_stream_encoder(&state->stream, filters, LZMA_CHECK_CRC64);
  if (ret != LZMA_OK) return Fail(Errorf("xz: cannot start the encoder (liblzma code %d)", static_cast<int>(ret)));
  return XzEncoder(std::move(state));
}

Result<void> XzEncoder::Write(std::string_view data) {
  // Repeated calls without input can make liblzma return LZMA_BUF_ERROR, which run reports as a
  // failure.
  if (data.empty()) return {};
  return state_->run(data, LZMA_RUN);
}

// With LZMA_FINISH the loop ends successfully only at LZMA_STREAM_END.
Result<void> XzEncoder::Finish() { return state_->run({}, LZMA_FINISH); }

}  // namespace vxo::publish
