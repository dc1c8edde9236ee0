#include "updater/xz.h"

#include <lzma.h>

#include <vector>

#include "base/fmt.h"

namespace vxo::updater {

struct XZDecoder::State {
  lzma_stream strm = LZMA_STREAM_INIT;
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
    if (r != LZMA_OK) return Fail(Error(lzmaText(r)));
    if (z.avail_in == 0 && z.avail_out != 0) return {};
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
