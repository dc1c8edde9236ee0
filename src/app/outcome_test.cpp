/*
 * Checks OutcomeOf and Phrase::Render together against the loaded translations, so a wrong key, a
 * swapped argument or a changed text fails here. Two builders make the run results: one classifies
 * and stores an error, the other sets the counts of a success. The first test goes through a table
 * in English, the second renders chosen phrases in Russian.
 */
#include "app/outcome.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/fmt.h"
#include "netclient/netclient.h"

namespace vxo::app {
namespace {

using updater::Reason;
using updater::RunResult;

RunResult failed(Error err) {
  RunResult r;
  r.Version = std::string(1, '6');  // not = "6": GCC 12 at -O3 misreads that (-Wrestrict)
  // Classify needs the error whole, so it runs before the next line moves err into the result.
  r.Reason = updater::Classify(err);
  r.Err = std::move(err);
  return r;
}

// Err stays unset, so OutcomeOf passes its failure branch and chooses by the three values given
// here and by `full`.
RunResult succeeded(int checked, int downloaded, bool versionChanged) {
  RunResult r;
  r.Version = "7";
  r.Checked = checked;
  r.Downloaded = downloaded;
  r.VersionChanged = versionChanged;
  return r;
}

// The status line, the hint and whether a message box shows, in English, for each way a
// run ends.
TEST(Outcome, FollowsTheReasonAndWhatTheRunDid) {
  auto texts = i18n::Load();
  ASSERT_TRUE(texts) << texts.error().Message();
  // The size has to be found through the wrapping that the case adds: 2,684,354,560 bytes are 2.5
  // * 1024^3, shown as 2.5GB.
  const Error noSpaceBefore =
      Error::WithPayload("Not enough free space on the device. 2.5GB is required.",
                         updater::InsufficientSpace{.required = 2'684'354'560});
  // `full` sways only a success with no version change and no download: with 4 files checked it
  // selects result.allChecked, and without it result.upToDate.
  struct Case {
    const char* name;
    RunResult result;
    bool full;
    std::string status, hintKey;
    bool box;
  };
  const Case cases[] = {
      {"cancelled", failed(Errorf("downloading a: %w", kCancelled)), true, "The download was cancelled.", "", false},
      {"the free-space check", failed(Errorf("x: %w", noSpaceBefore)), true,
       "Not enough free space on the device. 2.5GB is required.", "hint.freeSpace", true},
      // The fault this guards: a full disk during the download read "Failed to check files!".
      {"a disk that fills while downloading",
       failed(Errorf("downloading Data/big.pak: %w", ErrnoError("write", ENOSPC))), true, "The device ran out of free space while the files were downloading.", "hint.freeSpace", true},
#ifdef _WIN32
      // The system's own disk-full code behind the same words on Windows.
      {"a full disk", failed(WindowsError("write", 112)), false,
       "The device ran out of free space while the files were downloading.", "hint.freeSpace", true},
#else
      {"a quota", failed(ErrnoError("write", EDQUOT)), false,
       "The device ran out of free space while the files were downloading.", "hint.freeSpace", true},
#endif
      {"permission", failed(Errorf("a: %w", ErrnoError("open a", EACCES))), true, "Failed to check files!",
       "hint.runAsAdmin", true},
      {"locked", failed(Errorf("a: %w", ErrnoError("rename a", ETXTBSY))), true, "Failed to check files!",
       "hint.closeGame", true},
      {"network", failed(Errorf("a: %w", netclient::kStalled)), false, "Failed to check files!",
       "hint.checkConnection", true},
      {"corrupted", failed(Error("a: got 3 bytes, expected 4")), true, "Failed to check files!", "hint.tryAgain", true},
      {"unknown", failed(Error("something else")), true, "Failed to check files!", "", true},
      {"a full check that mended nothing", succeeded(4, 0, false), true,
       "All 4 files checked: everything is up to date (version 7)", "", false},
      {"a full check that mended files", succeeded(4, 2, false), true,
       "File check finished successfully (version 7)", "", false},
      {"a full check that installed the version", succeeded(4, 0, true), true,
       "File check finished successfully. Updated to version 7", "", false},
      {"an incremental update of a current version", succeeded(0, 0, false), false,
       "Files are already up to date (version 7)", "", false},
      {"an incremental update", succeeded(3, 3, true), false,
       "File check finished successfully. Updated to version 7", "", false},
  };
  for (const Case& c : cases) {
    // Names the failing row; the EXPECT checks below let the remaining rows run after a failure.
    SCOPED_TRACE(c.name);
    const Outcome o = OutcomeOf(c.result, c.full);
    EXPECT_EQ(o.status.Render(*texts, "en"), c.status);
    EXPECT_EQ(o.hintKey, c.hintKey);
    EXPECT_EQ(o.showBox, c.box);
  }
}

// A phrase kept as key and arguments is said again in another language; a fixed text
// stays as it is.
TEST(Outcome, APhraseIsSaidInEachLanguage) {
  auto texts = i18n::Load();
  ASSERT_TRUE(texts) << texts.error().Message();
  // Checked = 4 and Version = 7 become the phrase's arguments in that order, and both must turn up
  // in the Russian sentence.
  const Phrase p = OutcomeOf(succeeded(4, 0, false), true).status;
  EXPECT_EQ(p.Render(*texts, "ru"), "Проверено файлов: 4. Все файлы актуальны (версия 7)");
  const Phrase space = OutcomeOf(failed(Error::WithPayload("x", updater::InsufficientSpace{.required = 1536})), true)
                           .status;
  // 1536 / 1024 = 1.5, hence 1.5KB. The error's own text, "x", does not appear: the sentence is
  // built from the payload.
  EXPECT_EQ(space.Render(*texts, "ru"), "Недостаточно свободного места на устройстве. Требуется 1.5KB.");
  EXPECT_EQ(Phrase::Fixed("Downloading files... (1 / 3 completed)").Render(*texts, "ru"),
            "Downloading files... (1 / 3 completed)");
  // An empty key with an empty fixed text gives an empty string, without a lookup in the bundle.
  EXPECT_EQ(Phrase::Fixed("").Render(*texts, "ru"), "");
}

}  // namespace
}  // namespace vxo::app
