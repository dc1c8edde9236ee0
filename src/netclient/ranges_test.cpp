/*
 * Checks ranged downloads against a local HTTPS server, and the multipart reader by itself. The
 * download tests build a Ranged, call DownloadRanges on its server and compare what a Collected
 * sink gathered with the bytes expected. Refusals are told apart by error value, kRangesIgnored
 * for a whole answer and kRangesMismatch for a wrong partial one. The reader test needs no network
 * and feeds one fixed body in pieces of several sizes.
 */
#include "netclient/ranges.h"

#include <gtest/gtest.h>

#include "netclient/test_client.h"
#include "support/https_server.h"

namespace vxo::netclient {
namespace {

using vxo::testing::HttpsServer;

const Context bg = Context::Background();

// The step of 7 visits all 26 letters before repeating, and i / 251 shifts the sequence by a
// letter every 251 bytes, so the text does not simply repeat every 26. Index 0 gives 'a', 1 gives
// 'h', 251 gives 'q' (1758 % 26 = 16).
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

// What a sink collected: each range's bytes by its index.
struct Collected {
  std::vector<std::string> parts;
  explicit Collected(size_t n) : parts(n) {}
  // The sink points at this object, which must therefore outlive the transfer. It appends because
  // a range may arrive over several calls, and at() throws on an index beyond the slots set up.
  RangeSink Sink() {
    return [this](size_t i, std::string_view b) -> Result<void> {
      parts.at(i).append(b);
      return {};
    };
  }
};

// Order matters: the base's CA exists before the server gets its certificate from it, and content
// is filled before the constructor body writes it to the served directory.
struct Ranged : testing::Fixture {
  HttpsServer server{ca.Issue({"127.0.0.1"})};
  std::unique_ptr<Client> client = Trusting();
  std::string content = Pattern(100000);
  Ranged() {
    vxo::testing::WriteFile(dir / "f.bin", content);
    server.ServeDir("/d/", dir.path());
  }
};

// One range comes as a plain 206, several as one multipart answer; each range's bytes
// reach the sink whole and under its own index, and only they are sent.
TEST(Ranges, OneAndSeveralRangesFromAStaticFile) {
  Ranged t;
  for (std::vector<ByteRange> ranges : {std::vector<ByteRange>{{500, 7000}},
                                        std::vector<ByteRange>{{0, 1}, {4096, 65536}, {99990, 10}}}) {
    Collected got(ranges.size());
    const long long before = t.server.BodyBytesSent();
    auto r = DownloadRanges(*t.client, bg, t.server.URL("/d/f.bin"), ranges, 100000, got.Sink());
    ASSERT_TRUE(r) << r.error().Message();
    int64_t asked = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_EQ(got.parts[i], t.content.substr(ranges[i].offset, ranges[i].length)) << i;
      asked += ranges[i].length;
    }
    // Each range may cost 400 bytes of part headers. For three ranges the limit is 65547 + 1200 =
    // 66747, so sending the whole 100000 bytes would fail here.
    EXPECT_LT(t.server.BodyBytesSent() - before, asked + 400 * static_cast<long long>(ranges.size()));
  }
  // Last positions are inclusive: 4096 + 65536 - 1 = 69631.
  EXPECT_EQ(t.server.LastHeader("/d/f.bin", "Range"), "bytes=0-0,4096-69631,99990-99999");
}

// A server without ranges answers 200: refused before the body reaches the sink.
TEST(Ranges, AWholeAnswerIsRefused) {
  Ranged t;
  t.server.ServeRanges(false);
  Collected got(1);
  std::vector<ByteRange> ranges{{10, 10}};
  auto r = DownloadRanges(*t.client, bg, t.server.URL("/d/f.bin"), ranges, 100000, got.Sink());
  ASSERT_FALSE(r);
  EXPECT_TRUE(Is(r.error(), kRangesIgnored)) << r.error().Message();
  EXPECT_EQ(got.parts[0], "");
}

// Answers that are partial but not what was asked: each is kRangesMismatch.
TEST(Ranges, AnswersOfOtherRangesAreRefused) {
  Ranged t;
  const std::string mp = "multipart/byteranges; boundary=XB";
  // The leading CRLF belongs to the delimiter, not to the data before it, so parts can be joined
  // directly.
  auto part = [](std::string_view range, std::string_view data) {
    return "\r\n--XB\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes " + std::string(range) +
           "\r\n\r\n" + std::string(data);
  };
  // The first three cases each spoil one thing in an otherwise fitting answer for bytes 10-19 of
  // 100: the offset, the total, the coding.
  struct Case {
    const char* name;
    size_t ask;  // ranges asked: the first one, or both
    HttpsServer::Reply reply;
  } cases[] = {
      {"another single range", 1, {.status = 206, .body = "0123456789", .headers = {{"Content-Range", "bytes 0-9/100"}}}},
      {"another total", 1, {.status = 206, .body = "0123456789", .headers = {{"Content-Range", "bytes 10-19/101"}}}},
      {"a content coding", 1,
       {.status = 206, .body = "0123456789", .headers = {{"Content-Range", "bytes 10-19/100"}, {"Content-Encoding", "gzip"}}}},
      {"parts in the wrong order", 2, {.status = 206, .body = part("30-34/100", "abcde") + part("10-19/100", "0123456789") + "\r\n--XB--\r\n", .contentType = mp}},
      {"a part missing", 2, {.status = 206, .body = part("10-19/100", "0123456789") + "\r\n--XB--\r\n", .contentType = mp}},
      {"a part longer than its range", 2, {.status = 206, .body = part("10-19/100", "0123456789xx") + part("30-34/100", "abcde") + "\r\n--XB--\r\n", .contentType = mp}},
      {"no closing delimiter", 2, {.status = 206, .body = part("10-19/100", "0123456789") + part("30-34/100", "abcde"), .contentType = mp}},
      {"416", 1, {.status = 416, .headers = {{"Content-Range", "bytes */100"}}}},
  };
  std::vector<ByteRange> two{{10, 10}, {30, 5}};
  for (auto& c : cases) {
    t.server.Serve("/s", c.reply);
    std::span<const ByteRange> asked = std::span<const ByteRange>(two).first(c.ask);
    Collected got(2);
    auto r = DownloadRanges(*t.client, bg, t.server.URL("/s"), asked, 100, got.Sink());
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(Is(r.error(), kRangesMismatch)) << c.name << ": " << r.error().Message();
  }
  // The same two parts in order, with a preamble and an epilogue, are taken.
  t.server.Serve("/s", {.status = 206,
                        .body = "preamble" + part("10-19/100", "0123456789") + part("30-34/100", "abcde") +
                                "\r\n--XB--\r\nepilogue",
                        .contentType = "multipart/byteranges; boundary=\"XB\""});
  Collected got(2);
  auto r = DownloadRanges(*t.client, bg, t.server.URL("/s"), two, 100, got.Sink());
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(got.parts[0], "0123456789");
  EXPECT_EQ(got.parts[1], "abcde");
}

// The reader gives the same parts however the body is split, down to single bytes.
TEST(Ranges, ReaderTakesAnySplit) {
  // The second header is in lower case with no space after its colon, and nothing follows the
  // closing delimiter, not even a line break.
  const std::string body =
      "--b\r\nContent-Range: bytes 0-2/9\r\n\r\nabc\r\n--b\r\ncontent-range:bytes 6-8/9\r\n\r\nghi\r\n--b--";
  std::vector<ByteRange> ranges{{0, 3}, {6, 3}};
  for (size_t step : {size_t{1}, size_t{2}, size_t{5}, body.size()}) {
    Collected got(2);
    // Each step needs a fresh reader, since state carries over from one Write to the next. At step
    // 1 every delimiter and header arrives in fragments.
    ByteRangesReader reader("b", ranges, 9, got.Sink());
    for (size_t i = 0; i < body.size(); i += step) ASSERT_TRUE(reader.Write(std::string_view(body).substr(i, step)));
    EXPECT_TRUE(reader.Finish()) << step;
    EXPECT_EQ(got.parts, (std::vector<std::string>{"abc", "ghi"})) << step;
  }
}

}  // namespace
}  // namespace vxo::netclient
