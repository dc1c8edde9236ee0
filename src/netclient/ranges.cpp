/*
 * Fetches several byte ranges of one file in a single request and hands their bytes to a sink,
 * tagged with the index of the range. DownloadRanges checks the status and headers first, then
 * treats the body either as one plain range, which it counts itself, or as a multipart answer,
 * which it feeds to a ByteRangesReader. The reader cycles through delimiter, headers and data
 * until the closing delimiter, and accepts pieces cut at any point. Parts must arrive in the order
 * requested, and Finish has to be called after the last piece, because only then can a truncated
 * answer be noticed.
 */
#include "netclient/ranges.h"

#include "base/ascii.h"
#include "base/fmt.h"

namespace vxo::netclient {

// Kept apart from kRangesMismatch so that a caller can tell a server that does not serve ranges
// from one that answers them wrongly.
const Error kRangesIgnored("the server sent the whole file instead of the ranges asked for");
const Error kRangesMismatch("the server's partial answer is not the ranges asked for");

namespace {

// A part's delimiter and header block are small; more bytes without their end is not
// a multipart answer.
constexpr size_t kMaxHeld = 16 * 1024;

Error mismatch(std::string_view what) { return Errorf("%s: %w", what, kRangesMismatch); }

}  // namespace

// Both ends in the header are inclusive: "bytes 0-499/1234" gives offset 0, length 500 and total
// 1234. An unknown size, written "*", is refused. The outputs are written only on success.
bool ParseContentRange(std::string_view value, ByteRange& range, int64_t& total) {
  value = ascii::Trim(value);
  if (!value.starts_with("bytes ")) return false;
  value.remove_prefix(6);
  const size_t dash = value.find('-'), slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return false;
  auto first = ascii::ParseDigits(value.substr(0, dash));
  auto last = ascii::ParseDigits(value.substr(dash + 1, slash - dash - 1));
  auto size = ascii::ParseDigits(value.substr(slash + 1));
  // The last byte must lie below the size, which also keeps the + 1 in the length from
  // overflowing.
  if (!first || !last || !size || *last < *first || *last >= *size) return false;
  range = {*first, *last - *first + 1};
  total = *size;
  return true;
}

// An empty result means that the answer cannot be read as multipart, and DownloadRanges then
// expects a single range. Quotes around the value are removed, so boundary="abc" gives abc.
std::string ByteRangesReader::BoundaryOf(std::string_view contentType) {
  const size_t semi = contentType.find(';');
  if (!ascii::EqualFold(ascii::Trim(contentType.substr(0, semi)), "multipart/byteranges")) return "";
  std::string_view rest = semi == std::string_view::npos ? "" : contentType.substr(semi + 1);
  while (!rest.empty()) {
    const size_t next = rest.find(';');
    std::string_view param = ascii::Trim(rest.substr(0, next));
    rest = next == std::string_view::npos ? "" : rest.substr(next + 1);
    const size_t eq = param.find('=');
    if (eq == std::string_view::npos || !ascii::EqualFold(ascii::Trim(param.substr(0, eq)), "boundary")) continue;
    std::string_view b = ascii::Trim(param.substr(eq + 1));
    if (b.size() >= 2 && b.front() == '"' && b.back() == '"') b = b.substr(1, b.size() - 2);
    return std::string(b);
  }
  return "";
}

ByteRangesReader::ByteRangesReader(std::string boundary, std::span<const ByteRange> ranges, int64_t total,
                                   RangeSink sink)
    : delim_("--" + std::move(boundary)), ranges_(ranges), total_(total), sink_(std::move(sink)) {}

// "--boundary" then "\r\n" (a part follows) or "--" (the end). Before it only the line
// break that ends the previous part's data, or before the first one a preamble.
Result<void> ByteRangesReader::delimiter() {
  const size_t at = held_.find(delim_);
  // The two bytes after the delimiter decide what follows, so they must have arrived too.
  // Returning with the state unchanged tells Write to wait for more.
  if (at == std::string::npos || held_.size() < at + delim_.size() + 2) {
    // After a part only a line break, the delimiter and two more bytes can be pending. With a
    // delimiter of 5 bytes that is 9, so a tenth byte without a complete delimiter means the part
    // ran on past its range.
    if (!first_ && held_.size() > 2 + delim_.size() + 2) return Fail(mismatch("no delimiter after a part"));
    return {};
  }
  if (!first_ && std::string_view(held_).substr(0, at) != "\r\n") {
    return Fail(mismatch("a part is longer than its range"));
  }
  std::string_view after = std::string_view(held_).substr(at + delim_.size(), 2);
  if (after == "--") {
    state_ = State::End;
  } else if (after == "\r\n") {
    state_ = State::Headers;
  } else {
    return Fail(mismatch("a malformed delimiter"));
  }
  first_ = false;
  // What stays in held_ already belongs to the headers or the epilogue.
  held_.erase(0, at + delim_.size() + 2);
  return {};
}

// A part's header lines up to the empty line; its Content-Range must be the next range.
Result<void> ByteRangesReader::headers() {
  const size_t end = held_.find("\r\n\r\n");
  // An empty header block has no "\r\n\r\n" of its own; without this check the search would run on
  // into the part's data.
  if (held_.starts_with("\r\n")) return Fail(mismatch("a part without a Content-Range"));
  if (end == std::string::npos) return {};
  std::string_view block = std::string_view(held_).substr(0, end);
  std::optional<std::string_view> contentRange;
  while (!block.empty()) {
    const size_t eol = block.find("\r\n");
    std::string_view line = block.substr(0, eol);
    block = eol == std::string_view::npos ? "" : block.substr(eol + 2);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && ascii::EqualFold(ascii::Trim(line.substr(0, colon)), "content-range")) {
      contentRange = line.substr(colon + 1);
    }
  }
  ByteRange got;
  int64_t total = 0;
  if (!contentRange || !ParseContentRange(*contentRange, got, total)) {
    return Fail(mismatch("a part without a valid Content-Range"));
  }
  // The part must equal the next requested range exactly, so merged, reordered or surplus parts
  // are refused. The index is checked first because a server may send more parts than were asked
  // for. A different total means the file is not the size the caller expects.
  if (next_ >= ranges_.size() || got != ranges_[next_] || total != total_) {
    return Fail(mismatch(Sprintf("a part of %q", Excerpt(ascii::Trim(*contentRange)))));
  }
  remaining_ = got.length;
  state_ = State::Data;
  // The 4 covers the line break of the last header and the empty line, leaving only data.
  held_.erase(0, end + 4);
  return {};
}

Result<void> ByteRangesReader::Write(std::string_view bytes) {
  // Owns the bytes that the view points into after a change of state, so it has to outlive the
  // single pass of the loop.
  std::string carry;
  while (!bytes.empty()) {
    if (state_ == State::End) return {};  // an epilogue is ignored
    if (state_ == State::Data) {
      // The range has at least one byte when this state begins, as ParseContentRange refuses
      // anything shorter, so each pass makes progress. A range may reach the sink in several
      // pieces.
      const size_t n = static_cast<size_t>(std::min<int64_t>(remaining_, static_cast<int64_t>(bytes.size())));
      if (auto r = sink_(next_, bytes.substr(0, n)); !r) return r;
      remaining_ -= static_cast<int64_t>(n);
      bytes.remove_prefix(n);
      if (remaining_ == 0) {
        ++next_;
        state_ = State::Delimiter;
      }
      continue;
    }
    held_.append(bytes);
    // The bytes are copied into held_ before the view is emptied, since the view may point into
    // carry, which is overwritten below.
    bytes = {};
    const State before = state_;
    auto r = state_ == State::Delimiter ? delimiter() : headers();
    if (!r) return r;
    // An unchanged state means the delimiter or header block is still incomplete. The limit bounds
    // how much a long preamble or endless headers can pile up.
    if (state_ == before) {
      if (held_.size() > kMaxHeld) return Fail(mismatch("a part's headers never end"));
      return {};
    }
    // The bytes after the delimiter or headers are the next state's.
    carry = std::move(held_);
    // A moved-from string has unspecified contents, so it is cleared before it is used again.
    held_.clear();
    bytes = carry;
  }
  return {};
}

// Both conditions are needed: a closing delimiter after two of three parts ends the answer
// properly but leaves next_ at 2.
Result<void> ByteRangesReader::Finish() const {
  if (state_ != State::End || next_ != ranges_.size()) return Fail(mismatch("the answer ended before its last range"));
  return {};
}

Result<void> DownloadRanges(Client& client, const Context& ctx, std::string_view url,
                            std::span<const ByteRange> ranges, int64_t total, const RangeSink& sink) {
  if (ranges.empty()) return {};
  Client::StreamOptions options;
  options.onStall = [&client, url] {
    client.Log().Warn("download stalled, aborting so it can be retried", "url", url, "idle",
                      client.Timings().stallLimit);
  };
  int64_t wanted = 0;
  for (const ByteRange& r : ranges) {
    if (!options.ranges.empty()) options.ranges += ',';
    // The end is inclusive, so offset 1000 with length 100 is written "1000-1099".
    options.ranges += Sprintf("%d-%d", r.offset, r.offset + r.length - 1);
    wanted += r.length;
  }
  // The parts' own headers and delimiters come on top of the ranges' bytes.
  options.maxBytes = wanted + 1024 + 256 * static_cast<int64_t>(ranges.size());
  // Filled by onHeaders when the answer is multipart; whether it holds a value then decides how
  // the body is read and how its end is checked.
  std::optional<ByteRangesReader> multipart;
  int64_t single = 0;
  options.onHeaders = [&](const Response& r) -> Result<void> {
    if (r.status != 206) return Fail(kRangesIgnored);
    // Offsets count bytes of the plain file, so a compressed body could not be matched to the
    // ranges.
    if (auto coding = r.HeaderValue("content-encoding"); coding && !ascii::EqualFold(*coding, "identity")) {
      return Fail(mismatch(Sprintf("an answer in the content coding %q", Excerpt(*coding))));
    }
    std::string boundary = ByteRangesReader::BoundaryOf(r.HeaderValue("content-type").value_or(""));
    if (!boundary.empty()) {
      multipart.emplace(std::move(boundary), ranges, total, sink);
      return {};
    }
    ByteRange got;
    int64_t size = 0;
    auto contentRange = r.HeaderValue("content-range").value_or("");
    // A plain answer carries one range only, so it is accepted only if exactly one was requested.
    if (!ParseContentRange(contentRange, got, size) || ranges.size() != 1 || got != ranges[0] || size != total) {
      return Fail(mismatch(Sprintf("an answer of %q", Excerpt(contentRange))));
    }
    return {};
  };
  BodySink body = [&](std::string_view bytes) -> Result<void> {
    if (multipart) return multipart->Write(bytes);
    // Checked before the sink is called, so that no byte beyond the range is passed on.
    if (single + static_cast<int64_t>(bytes.size()) > ranges[0].length) {
      return Fail(mismatch("an answer longer than its range"));
    }
    single += static_cast<int64_t>(bytes.size());
    return sink(0, bytes);
  };
  auto response = client.Stream(ctx, url, body, options);
  if (!response) {
    // Status 416 says the ranges do not fit the server's file, so it counts as a mismatch and
    // keeps the original message. Other failures are passed on as they are.
    if (StatusCodeOf(response.error()) == 416) return Fail(Error::Wrap(response.error().Message(), kRangesMismatch));
    return Fail(response);
  }
  if (multipart) return multipart->Finish();
  if (single != ranges[0].length) return Fail(mismatch("an answer shorter than its range"));
  return {};
}

}  // namespace vxo::netclient
