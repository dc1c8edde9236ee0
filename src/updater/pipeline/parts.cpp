#include "updater/pipeline/parts.h"

#include "base/fmt.h"
#include "updater/reason.h"

namespace vxo::updater::pipeline {

vxo::Result<void> Transfer::Write(std::string_view bytes) {
  const auto n = static_cast<int64_t>(bytes.size());
  if (limit_) {
    if (auto r = limit_->Take(ctx_, n); !r) return r;
  }
  if (onReceived_) onReceived_(n);
  return next_(bytes);
}

vxo::Result<void> ByteCount::Write(std::string_view bytes) {
  const int64_t total = count_ + static_cast<int64_t>(bytes.size());
  if (cap_ != kNoCap && total > cap_) {
    return Fail(Error::WithPayload(Sprintf("got %d bytes, expected %d", total, cap_),
                                   CorruptData{.kind = CorruptData::Kind::Oversize}));
  }
  count_ = total;
  if (onCount_) onCount_(static_cast<int64_t>(bytes.size()));
  return next_(bytes);
}

}  // namespace vxo::updater::pipeline
