#include "netclient/retry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace vxo::netclient {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr int64_t kSecond = 1000000000;
// Sun, 06 Nov 1994 08:49:37 GMT
constexpr int64_t kNov6 = 784111777 * kSecond;

TEST(RetryAfter, SecondsAndDatesUpToAMinute) {
  const int64_t farOff = kNov6 + 3600 * kSecond;  // a machine clock an hour off the server's
  struct Case {
    std::string value;
    std::optional<int64_t> date;  // the answer's Date
    int64_t now;
    std::optional<milliseconds> want;
  };
  const Case cases[] = {
      {"7", std::nullopt, kNov6, 7s},
      {" 7 ", std::nullopt, kNov6, 7s},
      {"0", std::nullopt, kNov6, 0ms},
      {"60", std::nullopt, kNov6, 60s},
      {"61", std::nullopt, kNov6, 60s},     // capped
      {"86400", std::nullopt, kNov6, 60s},  // a day: capped
      // An HTTP date counts from the answer's Date, not from the machine's clock ...
      {"Sun, 06 Nov 1994 08:50:07 GMT", kNov6, farOff, 30s},
      {"Sunday, 06-Nov-94 08:50:07 GMT", kNov6, farOff, 30s},
      {"Sun Nov  6 08:50:07 1994", kNov6, farOff, 30s},
      // ... or from the clock when the answer has none.
      {"Sun, 06 Nov 1994 08:50:07 GMT", std::nullopt, kNov6 + kSecond / 2, 29500ms},
      {"Sun, 06 Nov 1994 09:49:37 GMT", kNov6, kNov6, 60s},  // an hour: capped
      {"Sun, 06 Nov 1994 08:49:37 GMT", kNov6, kNov6, 0ms},
      // Unreadable, negative or absurd: nothing asked.
      {"", std::nullopt, kNov6, std::nullopt},
      {"soon", std::nullopt, kNov6, std::nullopt},
      {"-5", std::nullopt, kNov6, std::nullopt},
      {"1.5", std::nullopt, kNov6, std::nullopt},
      {"5s", std::nullopt, kNov6, std::nullopt},
      {"86401", std::nullopt, kNov6, std::nullopt},
      {"99999999999999999999999", std::nullopt, kNov6, std::nullopt},
      {"Sun, 06 Nov 1994 08:49:36 GMT", kNov6, kNov6, std::nullopt},  // in the past
      {"Tue, 08 Nov 1994 08:49:37 GMT", kNov6, kNov6, std::nullopt},  // two days on
      {"Sun, 06 Nov 1994 08:49:37", kNov6, kNov6, std::nullopt},      // no zone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RetryAfterWait(c.value, c.date, c.now), c.want) << "\"" << c.value << "\"";
  }
}

// Over many draws of a fixed seed: the pause stays within ±20% with its mean unchanged
// and fills the range; a server's wait is never shortened.
TEST(RetrySpread, BoundsAndMean) {
  Spread spread(SeededUniform(42));
  constexpr int kDraws = 20000;
  auto stats = [&](auto draw) {
    milliseconds lo = milliseconds::max(), hi = milliseconds::min();
    double sum = 0;
    for (int i = 0; i < kDraws; ++i) {
      milliseconds d = draw();
      lo = std::min(lo, d);
      hi = std::max(hi, d);
      sum += static_cast<double>(d.count());
    }
    return std::tuple{lo, hi, sum / kDraws};
  };
  auto [lo, hi, mean] = stats([&] { return spread.Around(10s); });
  EXPECT_GE(lo, 8s);
  EXPECT_LE(hi, 12s);
  EXPECT_LT(lo, 8100ms);  // the whole range is used, not a corner of it
  EXPECT_GT(hi, 11900ms);
  EXPECT_NEAR(mean, 10000, 50);

  auto [alo, ahi, amean] = stats([&] { return spread.Above(30s); });
  EXPECT_GE(alo, 30s);
  EXPECT_LE(ahi, 36s);
  EXPECT_GT(ahi, 35800ms);
  EXPECT_NEAR(amean, 33000, 150);

  // A server's wait stands when longer than the pause, and is never cut below what it asked.
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(spread.After(std::nullopt, 0ms), 0ms);
    milliseconds busy = spread.After(20s, 0ms);
    EXPECT_TRUE(busy >= 20s && busy <= 24s) << busy.count();
    milliseconds close = spread.After(9s, 10s);  // the spread pause may be shorter than asked
    EXPECT_TRUE(close >= 9s && close <= 12s) << close.count();
  }

  // The same seed draws the same waits.
  Spread a(SeededUniform(7)), b(SeededUniform(7));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Around(1s), b.Around(1s));
}

}  // namespace
}  // namespace vxo::netclient
