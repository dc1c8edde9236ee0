/*
 * Runs tables of sample errors through the classification, the hints and the retry verdict. The
 * first test walks one table twice: once for reason, text and short hint, and again to compare the
 * hint key of each error with that of its reason. The second test has its own table, which pairs
 * errors with whether another attempt is pointless. Many rows wrap their error with Errorf and %w,
 * which shows that the cause is still found under added context.
 */
#include "updater/reason.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/fmt.h"
#include "netclient/netclient.h"

namespace vxo::updater {
namespace {

TEST(Reason, ClassifyAndHint) {
  // An empty err stands for a run that did not fail; text and hint are the exact strings expected
  // for reason.
  struct Case {
    std::optional<Error> err;
    Reason reason;
    const char* text;
    const char* hint;
  };
  // Rows cover payloads, error numbers, sentinel errors and plain texts, because Classify
  // recognises each in a different way. The EROFS row expects the same reason and short hint as
  // EACCES; the difference appears only in the hint key, checked further down. The last rows show
  // errors that no check claims: a missing file, a path conflict and a missing source all end as
  // Unknown with no hint.
  const Case cases[] = {
      {std::nullopt, Reason::None, "", ""},
      {Errorf("downloading a: %w", kCancelled), Reason::Cancelled, "cancelled", ""},
      {Errorf("x: %w", Error::WithPayload("Not enough free space on the device.", InsufficientSpace{})), Reason::NoSpace, "no-space", ""},
      {Error("internal error while processing file 3: boom"), Reason::Internal, "internal", ""},
      {Errorf("downloading a: %w", ErrnoError("open a", EACCES)), Reason::Permission, "permission", "run-as-admin"},
      {ErrnoError("rename a", EPERM), Reason::Permission, "permission", "run-as-admin"},
      {Errorf("a: %w", ErrnoError("open a.part", EROFS)), Reason::Permission, "permission", "run-as-admin"},
      {Errorf("a: %w", ErrnoError("rename a", ETXTBSY)), Reason::Locked, "locked", "close-game"},
      {ErrnoError("open a", EBUSY), Reason::Locked, "locked", "close-game"},
      {Errorf("a: %w", ErrnoError("write", ENOSPC)), Reason::NoSpace, "no-space", ""},
#ifdef _WIN32
      // The codes of GetLastError() behind the same reasons on Windows.
      {Errorf("downloading a: %w", WindowsError("open a", 5)), Reason::Permission, "permission", "run-as-admin"},
      {WindowsError("open a.part", 19), Reason::Permission, "permission", "run-as-admin"},  // write-protected
      {Errorf("a: %w", WindowsError("rename a", 32)), Reason::Locked, "locked", "close-game"},
      {WindowsError("write a", 33), Reason::Locked, "locked", "close-game"},
      {Errorf("a: %w", WindowsError("rename a", 1224)), Reason::Locked, "locked", "close-game"},  // mapped
      {WindowsError("write a", 112), Reason::NoSpace, "no-space", ""},
      {WindowsError("write a", 39), Reason::NoSpace, "no-space", ""},
      {WindowsError("open a", 2), Reason::Unknown, "unknown", ""},
#else
      {ErrnoError("write", EDQUOT), Reason::NoSpace, "no-space", ""},
#endif
      {Errorf("a: %w", kDeadlineExceeded), Reason::Network, "network", "check-connection"},
      {Errorf("a: %w", netclient::kStalled), Reason::Network, "network", "check-connection"},
      {Error::WithPayload("unexpected status 503 for x", netclient::HTTPError{503, "x"}), Reason::Network, "network", "check-connection"},
      {Error::WithPayload("Get \"x\": Could not resolve host", netclient::NetworkError{}), Reason::Network, "network", "check-connection"},
      {Error("manifest: signature is 63 bytes, expected 64"), Reason::Corrupted, "corrupted", "try-again"},
      {Error("a: the downloaded file failed its hash check"), Reason::Corrupted, "corrupted", "try-again"},
      {Errorf("a: %w", Error::WithPayload("short", CorruptData{.kind = CorruptData::Kind::SizeMismatch})), Reason::Corrupted, "corrupted", "try-again"},
      {Error::WithPayload("digest", CorruptData{.kind = CorruptData::Kind::HashMismatch}), Reason::Corrupted, "corrupted", "try-again"},
      {Error::WithPayload("longer", CorruptData{.kind = CorruptData::Kind::Oversize}), Reason::Corrupted, "corrupted", "try-again"},
      {Error::WithPayload("xz: data is corrupt", CorruptData{}), Reason::Corrupted, "corrupted", "try-again"},
      {Errorf("a: %w", ErrnoError("open a", ENOENT)), Reason::Unknown, "unknown", ""},
      {pathConflictError("System/VX.ini"), Reason::Unknown, "unknown", ""},
      {Errorf("a: %w", kNoSource), Reason::Unknown, "unknown", ""},
  };
  for (const auto& c : cases) {
    // EXPECT keeps the loop going after a failure, so the message has to name the row; the row
    // without an error prints "none".
    EXPECT_EQ(Classify(c.err), c.reason) << (c.err ? c.err->Message() : "none");
    EXPECT_EQ(Text(c.reason), c.text);
    EXPECT_EQ(Hint(c.reason), c.hint) << c.reason;
    // The row without an error expects Reason::None, so err holds a value whenever this branch
    // dereferences it.
    if (c.reason == Reason::Permission) {
      EXPECT_TRUE(isPermanent(*c.err)) << c.err->Message();  // never retried
    }
  }
  // Pins the whole wording, with the path placed inside the sentence.
  EXPECT_EQ(pathConflictError("a/b").Message(), "a directory exists where the file a/b should be");

  // The hint of a failure is its reason's, except for a read-only file system: no change
  // of rights makes that writable.
  EXPECT_EQ(HintKey(Reason::Permission), "hint.runAsAdmin");
  // A full disk has a message key although the table above expects an empty short hint for it.
  EXPECT_EQ(HintKey(Reason::NoSpace), "hint.freeSpace");
  // The read-only kind must survive the wrapping: HintKey looks for it in the error after Classify
  // has already reduced it to Permission.
  EXPECT_EQ(HintKey(Errorf("downloading a: %w", ErrnoError("open a.part", EROFS))), "hint.readOnlyDisk");
#ifdef _WIN32
  // Code 19 must lead to the same key as EROFS.
  EXPECT_EQ(HintKey(Errorf("downloading a: %w", WindowsError("open a.part", 19))), "hint.readOnlyDisk");
#endif
  for (const auto& c : cases) {
    // Skips the row without an error, which has nothing to pass to HintKey, and the read-only
    // rows, whose key differs from their reason's on purpose.
    if (c.err && !IsFsError(*c.err, FsError::ReadOnly)) {
      EXPECT_EQ(HintKey(*c.err), HintKey(c.reason)) << c.err->Message();
    }
  }
}

// Retrying cannot mend the client folder's shape, a full or locked disk, or a source that
// sends more than published; a short or wrong transfer may come right the next time.
TEST(Reason, PermanentFailures) {
  // The reason alone does not decide the verdict. A path conflict and ENOENT are both Unknown, yet
  // only the first is permanent; Oversize and SizeMismatch are both Corrupted, yet only Oversize
  // is. Rows on both sides keep isPermanent from being reduced to a test of the reason.
  const struct {
    Error err;
    bool permanent;
  } cases[] = {
      {Errorf("a: %w", ErrnoError("open a", ENOTDIR)), true},
      {ErrnoError("rename a", EISDIR), true},
      {ErrnoError("open a", ENAMETOOLONG), true},
      {ErrnoError("open a", ELOOP), true},
      {ErrnoError("write a", ENOSPC), true},
      {ErrnoError("rename a", ETXTBSY), true},
      {pathConflictError("a"), true},
      {Error::WithPayload("longer", CorruptData{.kind = CorruptData::Kind::Oversize}), true},
      {Error::WithPayload("short", CorruptData{.kind = CorruptData::Kind::SizeMismatch}), false},
      {Error::WithPayload("digest", CorruptData{.kind = CorruptData::Kind::HashMismatch}), false},
      {Error::WithPayload("xz", CorruptData{}), false},
      {ErrnoError("open a", ENOENT), false},
      {ErrnoError("read a", EIO), false},
      {Errorf("a: %w", kDeadlineExceeded), false},
  };
  // The message identifies the failing row, since the loop runs on through the rest.
  for (const auto& c : cases) EXPECT_EQ(isPermanent(c.err), c.permanent) << c.err.Message();
}

}  // namespace
}  // namespace vxo::updater
