#include "netclient/document_body.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/pages.h"

namespace vxo::netclient {
namespace {

// Appended bytes survive every growth, with or without an announced length; giving the
// start up leaves the rest as it was, and a body given up in part grows no more.
TEST(DocumentBody, GrowsKeepsAndGivesUpItsStart) {
  std::string expected;
  for (int i = 0; expected.size() < (300u << 10); ++i) expected += "chunk " + std::to_string(i) + ";";
  for (size_t announced : {size_t{0}, size_t{1000}, expected.size()}) {
    SCOPED_TRACE(announced);
    DocumentBody body;
    ASSERT_TRUE(body.Reserve(announced));
    for (size_t at = 0; at < expected.size(); at += 1000) ASSERT_TRUE(body.Append(expected.substr(at, 1000)));
    ASSERT_EQ(body.View(), expected);

    const size_t page = platform::PageSize();
    body.Release(3 * page + 10);
    body.Release(page);  // less than before: nothing more
    EXPECT_EQ(body.View().substr(3 * page), expected.substr(3 * page));
    body.Release(body.Size() + page);  // never past the end
    EXPECT_EQ(body.View().substr(body.Size() / page * page), expected.substr(expected.size() / page * page));
    EXPECT_FALSE(body.Append("more"));

    DocumentBody moved = std::move(body);
    EXPECT_EQ(moved.Size(), expected.size());
    EXPECT_EQ(body.Size(), 0u);  // a moved-from body is empty
  }
  DocumentBody empty;
  EXPECT_EQ(empty.View(), "");
  empty.Release(10);
  EXPECT_TRUE(empty.Append("a"));
  EXPECT_EQ(empty.View(), "a");
}

}  // namespace
}  // namespace vxo::netclient
