/*
 * Checks that errors keep their identity and payload through layers of Errorf, and that equal text
 * alone makes no match. Errorf supplies the wrapping, while Is, As and ErrnoOf search the
 * resulting chain.
 */
#include "base/error.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/fmt.h"

namespace vxo {
namespace {

const Error kSentinel("the connection stopped sending data");

struct HTTPStatus {
  int code;
};

TEST(Error, SentinelIsFoundThroughEveryLayerOfWrapping) {
  Error inner = Errorf("fetching %s: %w", "manifest.json", kSentinel);
  Error outer = Errorf("manifest: entry %q version %q: %w", "live", "1.2", inner);
  EXPECT_EQ(outer.Message(),
            "manifest: entry \"live\" version \"1.2\": fetching manifest.json: the connection stopped sending data");
  EXPECT_TRUE(Is(outer, kSentinel));
  EXPECT_TRUE(Is(outer, inner));
  // The search runs from the outer error to its causes, not the other way.
  EXPECT_FALSE(Is(inner, outer));
}

TEST(Error, SentinelsCompareByIdentityNotText) {
  Error lookalike("the connection stopped sending data");
  EXPECT_FALSE(Is(lookalike, kSentinel));
  // A copy shares the original's node, so it is still the same error.
  Error copy = kSentinel;
  EXPECT_TRUE(Is(copy, kSentinel));
  // %v formats the cause's text but does not keep it.
  EXPECT_FALSE(Is(Errorf("x: %v", kSentinel), kSentinel));
}

TEST(Error, PayloadIsFoundThroughWrapping) {
  Error status = Error::WithPayload("unexpected status 503", HTTPStatus{503});
  Error wrapped = Errorf("selfupdate: downloading: %w", status);
  ASSERT_NE(As<HTTPStatus>(wrapped), nullptr);
  EXPECT_EQ(As<HTTPStatus>(wrapped)->code, 503);
  // A payload of another type is passed over, not converted.
  EXPECT_EQ(As<SystemError>(wrapped), nullptr);

  Error sys = Errorf("open x: %w", ErrnoError("write", ENOSPC));
  EXPECT_EQ(ErrnoOf(sys), ENOSPC);
  EXPECT_EQ(ErrnoOf(status), 0);
}

TEST(Error, OnlyTheFirstWrapVerbKeepsItsCause) {
  Error a("a"), b("b");
  Error both = Errorf("%w and %w", a, b);
  EXPECT_EQ(both.Message(), "a and b");
  EXPECT_TRUE(Is(both, a));
  // The second %w adds its text but no link to b.
  EXPECT_FALSE(Is(both, b));
  EXPECT_FALSE(Errorf("plain %d", 3).Cause().has_value());
}

}  // namespace
}  // namespace vxo
