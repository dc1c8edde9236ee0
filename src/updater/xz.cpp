#include "updater/xz.h"

#include <lzma.h>

#include <vector>

#include "base/fmt.h"
#include "updater/decoder_memory.h"
#include "updater/reason.h"

namespace vxo::updater {

namespace {

// The dictionary's memory is handed back to the system when the decoder ends
// (decoder_memory.h).
void* xzAlloc(void*, size_t count, size_t size) {
  size_t n = 0;
  if (__builtin_mul_overflow(count, size, &n)) return nullptr;
  return AllocDecoderBlock(n);
}

void xzFree(void*, void* ptr) { FreeDecoderBlock(ptr); }

const lzma_allocator kAllocator{xzAlloc, xzFree, nullptr};

}  // namespace

struct XZDecoder::State {
  lzma_stream strm = [] {
    lzma_stream s = LZMA_STREAM_INIT;
    s.allocator = &kAllocator;
    return s;
  }();
  Sink sink;
  std::vector<uint8_t> out = std::vector<uint8_t>(256 << 10);
  ~State() { lzma_end(&strm); }
};

namespace {

std::string lzmaText(lzma_ret r) {
  switch (r) {
    case LZMA_MEM_ERROR: return "out of memory";
    case LZMA_FORMAT_ERROR: return "xz: not an xz stream";
    case LZMA_DATA_ERROR: return "xz: the compressed data is corrupt";
    case LZMA_BUF_ERROR: return "xz: the compressed data is truncated";
    case LZMA_OPTIONS_ERROR: return "xz: unsupported options";
    case LZMA_UNSUPPORTED_CHECK: return "xz: unsupported check";
    default: return Sprintf("xz: error %d", static_cast<int>(r));
  }
}

}  // namespace

XZDecoder::XZDecoder(std::unique_ptr<State> s) : s_(std::move(s)) {}
XZDecoder::~XZDecoder() = default;

vxo::Result<std::unique_ptr<XZDecoder>> XZDecoder::Create(Sink sink) {
  auto s = std::make_unique<State>();
  s->sink = std::move(sink);
  lzma_ret r = lzma_stream_decoder(&s->strm, UINT64_MAX, LZMA_CONCATENATED);
  if (r != LZMA_OK) return Fail(Error(lzmaText(r)));
  return std::unique_ptr<XZDecoder>(new XZDecoder(std::move(s)));
}

vxo::Result<void> XZDecoder::run(bool finish) {
  lzma_stream& z = s_->strm;
  while (true) {
    z.next_out = s_->out.data();
    z.avail_out = s_->out.size();
    lzma_ret r = lzma_code(&z, finish ? LZMA_FINISH : LZMA_RUN);
    size_t produced = s_->out.size() - z.avail_out;
    if (produced > 0) {
      if (auto w = s_->sink(std::string_view(reinterpret_cast<const char*>(s_->out.data()), produced)); !w) return w;
    }
    if (r == LZMA_STREAM_END) return {};
    if (r == LZMA_FORMAT_ERROR || r == LZMA_DATA_ERROR || r == LZMA_BUF_ERROR) {
      // The bytes arrived but are not a whole xz stream (garbage after its end included).
      return Fail(Error::WithPayload(lzmaText(r), CorruptData{}));
    }
    if (r != LZMA_OK) return Fail(Error(lzmaText(r)));
    // All input taken: wait for more, unless the stream must end here. Then the decoder
    // answers a second call without progress with LZMA_BUF_ERROR (a truncated stream).
    if (!finish && z.avail_in == 0 && z.avail_out != 0) return {};
  }
}

vxo::Result<void> XZDecoder::Write(std::string_view compressed) {
  s_->strm.next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  s_->strm.avail_in = compressed.size();
  return run(false);
}

vxo::Result<void> XZDecoder::Finish() {
  s_->strm.next_in = nullptr;
  s_->strm.avail_in = 0;
  return run(true);
}

}  // namespace vxo::updater
