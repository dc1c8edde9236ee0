#include "updater/xz.h"

#include <lzma.h>

#include <cstdlib>
#include <vector>

#include "base/fmt.h"
#include "platform/pages.h"
#include "updater/reason.h"

namespace vxo::updater {

namespace {

// The decoder's dictionary (up to the size the stream declares, 64 MiB at most for the
// usual presets) is its one large allocation. Taking every large block straight from the
// system and handing it back on release keeps a run's resident memory to the dictionaries
// of the decoders alive at that moment: the general heap would keep freed dictionaries
// mapped and raise its own threshold for direct mappings. Only the touched pages of a
// dictionary become resident, so a small file costs little even with a large dictionary.
constexpr size_t kDirectMapping = 256u << 10;

// Each block starts with a header that says how it was made; 16 bytes keep the caller's
// memory aligned as malloc's is.
struct alignas(16) BlockHeader {
  size_t mapped;  // the mapping's length, or 0 for a heap block
};

void* xzAlloc(void*, size_t count, size_t size) {
  size_t n = 0;
  if (__builtin_mul_overflow(count, size, &n) || __builtin_add_overflow(n, sizeof(BlockHeader), &n)) return nullptr;
  void* p = nullptr;
  size_t mapped = 0;
  if (n >= kDirectMapping) {
    if (!(p = platform::MapPages(n))) return nullptr;
    mapped = n;
  } else if (!(p = std::malloc(n))) {
    return nullptr;
  }
  static_cast<BlockHeader*>(p)->mapped = mapped;
  return static_cast<BlockHeader*>(p) + 1;
}

void xzFree(void*, void* ptr) {
  if (!ptr) return;
  BlockHeader* h = static_cast<BlockHeader*>(ptr) - 1;
  if (h->mapped != 0) {
    platform::UnmapPages(h, h->mapped);
  } else {
    std::free(h);
  }
}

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
