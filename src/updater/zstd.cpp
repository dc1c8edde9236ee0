#include "updater/zstd.h"

// The custom allocator (ZSTD_createDStream_advanced) is in the library's advanced API.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <vector>

#include "base/fmt.h"
#include "updater/decoder_memory.h"
#include "updater/reason.h"

namespace vxo::updater {

namespace {

// The largest window a frame may ask for: 2^27 bytes (128 MiB, what the highest levels
// use; the publishing tool's level 19 asks for 8 MiB at most). A frame that asks for
// more is refused rather than given the memory.
constexpr int kWindowLogMax = 27;

// The window's memory is handed back to the system when the decoder ends
// (decoder_memory.h).
void* zstdAlloc(void*, size_t size) { return AllocDecoderBlock(size); }
void zstdFree(void*, void* block) { FreeDecoderBlock(block); }
constexpr ZSTD_customMem kMemory{zstdAlloc, zstdFree, nullptr};

}  // namespace

struct ZstdDecoder::State {
  ZSTD_DStream* stream = nullptr;
  Sink sink;
  std::vector<char> out = std::vector<char>(ZSTD_DStreamOutSize());
  // ZSTD_decompressStream's last hint: 0 when the frame in progress is whole and flushed
  // (or none has started), else more input is needed.
  size_t pending = 0;
  bool started = false;  // any input at all
  ~State() { ZSTD_freeDStream(stream); }
};

ZstdDecoder::ZstdDecoder(std::unique_ptr<State> s) : s_(std::move(s)) {}
ZstdDecoder::~ZstdDecoder() = default;

vxo::Result<std::unique_ptr<ZstdDecoder>> ZstdDecoder::Create(Sink sink) {
  auto s = std::make_unique<State>();
  s->sink = std::move(sink);
  s->stream = ZSTD_createDStream_advanced(kMemory);
  if (!s->stream) return Fail(Error("out of memory"));
  size_t r = ZSTD_DCtx_setParameter(s->stream, ZSTD_d_windowLogMax, kWindowLogMax);
  if (ZSTD_isError(r)) return Fail(Errorf("zstd: %s", ZSTD_getErrorName(r)));
  return std::unique_ptr<ZstdDecoder>(new ZstdDecoder(std::move(s)));
}

vxo::Result<void> ZstdDecoder::Write(std::string_view compressed) {
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  if (!compressed.empty()) s_->started = true;
  // Until the input is used up and the decoder has nothing more to give (an output
  // buffer it did not fill).
  for (;;) {
    ZSTD_outBuffer out{s_->out.data(), s_->out.size(), 0};
    size_t r = ZSTD_decompressStream(s_->stream, &out, &in);
    if (ZSTD_isError(r)) {
      // The bytes arrived but are not zstd frames (garbage after a frame included).
      return Fail(Error::WithPayload(Sprintf("zstd: the compressed data is corrupt (%s)", ZSTD_getErrorName(r)),
                                     CorruptData{}));
    }
    s_->pending = r;
    if (out.pos > 0) {
      if (auto w = s_->sink(std::string_view(s_->out.data(), out.pos)); !w) return w;
    }
    if (in.pos == in.size && out.pos < out.size) return {};
  }
}

vxo::Result<void> ZstdDecoder::Finish() {
  if (!s_->started) {
    return Fail(Error::WithPayload("zstd: the compressed data is truncated", CorruptData{}));
  }
  if (s_->pending != 0) {
    return Fail(Error::WithPayload("zstd: the compressed data is truncated", CorruptData{}));
  }
  return {};
}

}  // namespace vxo::updater
