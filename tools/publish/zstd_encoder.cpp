/*
 * Compresses a stream into one zstd frame and pushes the output to the caller's sink as it is
 * produced. Create sets up the context, then Write and Finish share a single loop that differs
 * only in the end directive and in when it stops. The first error from the library or the sink
 * ends the call.
 */
#include "zstd_encoder.h"

#include <zstd.h>

#include <vector>

#include "base/fmt.h"

namespace vxo::publish {

struct ZstdEncoder::State {
  ZSTD_CCtx* cctx = nullptr;
  Sink sink;
  std::vector<char> out = std::vector<char>(ZSTD_CStreamOutSize());

  // Also runs when Create returns early; ZSTD_freeCCtx accepts null.
  ~State() { ZSTD_freeCCtx(cctx); }

  // Compresses `data` with `mode`, handing every filled or final buffer on.
  Result<void> run(std::string_view data, ZSTD_EndDirective mode) {
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    for (;;) {
      ZSTD_outBuffer o{out.data(), out.size(), 0};
      size_t left = ZSTD_compressStream2(cctx, &o, &in, mode);
      if (ZSTD_isError(left)) return Fail(Errorf("zstd: compression failed (%s)", ZSTD_getErrorName(left)));
      if (o.pos > 0) {
        if (auto r = sink(std::string_view(out.data(), o.pos)); !r) return r;
      }
      // While continuing, a nonzero result is only a hint, so the loop stops once the input is
      // consumed, though zstd may still hold data back. When ending, it goes on until 0 says the
      // frame is fully flushed.
      if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) return {};
    }
  }
};

ZstdEncoder::ZstdEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZstdEncoder::ZstdEncoder(ZstdEncoder&&) noexcept = default;
ZstdEncoder& ZstdEncoder::operator=(ZstdEncoder&&) noexcept = default;
// Defaulted here because unique_ptr needs the complete State to delete it.
ZstdEncoder::~ZstdEncoder() = default;

Result<ZstdEncoder> ZstdEncoder::Create(Sink sink, std::optional<uint64_t> size) {
  auto state = std::make_unique<State>();
  state->sink = std::move(sink);
  state->cctx = ZSTD_createCCtx();
  if (!state->cctx) return Fail(Error("zstd: cannot start the encoder (out of memory)"));
  auto set = [&](ZSTD_cParameter p, int v) -> Result<void> {
    size_t r = ZSTD_CCtx_setParameter(state->cctx, p, v);
    if (ZSTD_isError(r)) return Fail(Errorf("zstd: cannot start the encoder (%s)", ZSTD_getErrorName(r)));
    return {};
  };
  if (auto r = set(ZSTD_c_compressionLevel, kZstdLevel); !r) return Fail(r);
  if (auto r = set(ZSTD_c_checksumFlag, 1); !r) return Fail(r);
  // A size of 0 pledges an empty input, unlike nullopt; a total that differs from the pledge makes
  // compression fail.
  size_t r = ZSTD_CCtx_setPledgedSrcSize(state->cctx, size ? *size : ZSTD_CONTENTSIZE_UNKNOWN);
  if (ZSTD_isError(r)) return Fail(Errorf("zstd: cannot start the encoder (%s)", ZSTD_getErrorName(r)));
  return ZstdEncoder(std::move(state));
}

Result<void> ZstdEncoder::Write(std::string_view data) {
  if (data.empty()) return {};
  return state_->run(data, ZSTD_e_continue);
}

Result<void> ZstdEncoder::Finish() { return state_->run({}, ZSTD_e_end); }

}  // namespace vxo::publish
