#include "netclient/httpdate.h"

#include <gtest/gtest.h>

namespace vxo::netclient {
namespace {

// Any server's Date is read before anything is verified: dates that nanoseconds since the
// epoch cannot hold are no reading, and nothing overflows on the way.
TEST(HTTPDate, OnlyTimesThatNanosecondsCanHold) {
  struct Case {
    const char* date;
    std::optional<int64_t> want;
  } cases[] = {
      {"Fri, 11 Apr 2262 23:47:16 GMT", 9223372036000000000},
      {"Fri, 11 Apr 2262 23:47:17 GMT", std::nullopt},
      {"Fri, 31 Dec 9999 23:59:59 GMT", std::nullopt},
      {"Fri Dec 31 23:59:59 9999", std::nullopt},
      {"Tue, 21 Sep 1677 00:12:44 GMT", -9223372036000000000},
      {"Tue, 21 Sep 1677 00:12:43 GMT", std::nullopt},
      {"Sat, 01 Jan 0000 00:00:00 GMT", std::nullopt},
      {"Mon Jan  1 00:00:00 1000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHTTPDate(c.date), c.want) << c.date;
}

}  // namespace
}  // namespace vxo::netclient
