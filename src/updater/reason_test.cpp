#include "updater/reason.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/fmt.h"
#include "netclient/netclient.h"

namespace vxo::updater {
namespace {

TEST(Reason, ClassifyAndHint) {
  struct Case {
    std::optional<Error> err;
    const char* reason;
    const char* hint;
  };
  const Case cases[] = {
      {std::nullopt, "", ""},
      {Errorf("downloading a: %w", kCancelled), "cancelled", ""},
      {Errorf("x: %w", Error::WithPayload("Not enough free space on the device.", InsufficientSpace{})), "no-space", ""},
      {Error("internal error while processing file 3: boom"), "internal", ""},
      {Errorf("downloading a: %w", ErrnoError("open a", EACCES)), "permission", "run-as-admin"},
      {ErrnoError("rename a", EPERM), "permission", "run-as-admin"},
      {Errorf("a: %w", ErrnoError("rename a", ETXTBSY)), "locked", "close-game"},
      {ErrnoError("open a", EBUSY), "locked", "close-game"},
      {Errorf("a: %w", ErrnoError("write", ENOSPC)), "no-space", ""},
      {ErrnoError("write", EDQUOT), "no-space", ""},
      {Errorf("a: %w", kDeadlineExceeded), "network", "check-connection"},
      {Errorf("a: %w", netclient::kStalled), "network", "check-connection"},
      {Error::WithPayload("unexpected status 503 for x", netclient::HTTPError{503, "x"}), "network", "check-connection"},
      {Error::WithPayload("Get \"x\": Could not resolve host", netclient::NetworkError{}), "network", "check-connection"},
      {Error("a: got 3 bytes, expected 4"), "corrupted", "try-again"},
      {Error("a: the downloaded file failed its hash check"), "corrupted", "try-again"},
      {pathConflictError("System/VX.ini"), "unknown", ""},
      {Errorf("a: %w", kNoSource), "unknown", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Classify(c.err), c.reason) << (c.err ? c.err->Message() : "none");
    EXPECT_EQ(Hint(c.reason), c.hint) << c.reason;
  }
  EXPECT_EQ(pathConflictError("a/b").Message(), "a directory exists where the file a/b should be");
}

}  // namespace
}  // namespace vxo::updater
