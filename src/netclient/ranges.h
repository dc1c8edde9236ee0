// Several byte ranges of one body in one request: "Range: bytes=a-b,c-d", answered by a
// 206 with one Content-Range for a single range, or by a multipart/byteranges body whose
// parts carry their own. The parts are taken only as asked: each range once, in the
// order asked, exactly its bytes; anything else (a whole body, another range, a content
// coding, another total) stops the transfer, so that the caller can fetch the body whole.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "netclient/netclient.h"

namespace vxo::netclient {

struct ByteRange {
  int64_t offset = 0, length = 0;  // length > 0
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The server answered the ranged request with the whole body (a 200): it serves no ranges.
extern const Error kRangesIgnored;
// The answer is a partial one, but not of the ranges asked for (or in a content coding,
// or of a body of another size, or cut short).
extern const Error kRangesMismatch;

// Receives the bytes of range `index` (into the span asked for), in order.
using RangeSink = std::function<Result<void>(size_t index, std::string_view bytes)>;

// Fetches `ranges` (in ascending order, neither overlapping nor touching, inside a body
// of `total` bytes) of `url` in one request. The body bytes go to `sink` as they arrive;
// a quiet connection ends with kStalled as a download does. An empty list asks nothing.
[[nodiscard]] Result<void> DownloadRanges(Client& client, const Context& ctx, std::string_view url,
                                          std::span<const ByteRange> ranges, int64_t total, const RangeSink& sink);

// The multipart/byteranges reader, fed the body in pieces of any size (exposed for tests).
class ByteRangesReader {
 public:
  // `boundary` from the answer's Content-Type; `ranges` and `total` as asked.
  ByteRangesReader(std::string boundary, std::span<const ByteRange> ranges, int64_t total, RangeSink sink);
  [[nodiscard]] Result<void> Write(std::string_view bytes);
  // The body ended: every range must have come, and the closing delimiter.
  [[nodiscard]] Result<void> Finish() const;

  // The boundary parameter of a "multipart/byteranges; boundary=..." type, or "" when
  // the type is another.
  static std::string BoundaryOf(std::string_view contentType);

 private:
  enum class State { Delimiter, Headers, Data, End };
  Result<void> delimiter();
  Result<void> headers();

  std::string delim_;  // "--" + boundary
  std::span<const ByteRange> ranges_;
  int64_t total_;
  RangeSink sink_;
  State state_ = State::Delimiter;
  std::string held_;      // bytes of a delimiter or header block not yet complete
  size_t next_ = 0;       // the range the next part must be
  int64_t remaining_ = 0;  // bytes of the current part still to come
  bool first_ = true;     // before the first delimiter: a preamble may come
};

// Parses "bytes <first>-<last>/<total>" into the range and total; false when malformed.
bool ParseContentRange(std::string_view value, ByteRange& range, int64_t& total);

}  // namespace vxo::netclient
