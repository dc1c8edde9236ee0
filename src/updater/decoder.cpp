/*
 * Chooses by a source's kind the decoder that passes the file's bytes to the caller's sink, which
 * moves into the one decoder made.
 */
#include "updater/decoder.h"

#include "updater/xz.h"
#include "updater/zstd.h"

namespace vxo::updater {

namespace {

// A plain source: its bytes are the file's.
class Plain final : public StreamDecoder {
 public:
  explicit Plain(Sink sink) : sink_(std::move(sink)) {}
  vxo::Result<void> Write(std::string_view stream) override { return sink_(stream); }
  // A plain stream has no end mark, so a cut-off one passes here; only a check of the file's size
  // or hash can tell.
  vxo::Result<void> Finish() override { return {}; }

 private:
  Sink sink_;
};

}  // namespace

bool IsCompressed(const manifest::Source& source) { return source.Kind != manifest::SourceKind::Plain; }

vxo::Result<std::unique_ptr<StreamDecoder>> OpenDecoder(const manifest::Source& source, StreamDecoder::Sink sink) {
  switch (source.Kind) {
    case manifest::SourceKind::XZ: {
      auto xz = XZDecoder::Create(std::move(sink));
      if (!xz) return Fail(xz);
      return std::unique_ptr<StreamDecoder>(std::move(*xz));
    }
    case manifest::SourceKind::Zstd: {
      auto zstd = ZstdDecoder::Create(std::move(sink));
      if (!zstd) return Fail(zstd);
      return std::unique_ptr<StreamDecoder>(std::move(*zstd));
    }
    // Leaves the switch for the return below, where a Kind outside these cases would also be read
    // as plain.
    case manifest::SourceKind::Plain: break;
  }
  return std::unique_ptr<StreamDecoder>(std::make_unique<Plain>(std::move(sink)));
}

}  // namespace vxo::updater
