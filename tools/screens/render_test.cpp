#include "render.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "assets/fs.h"
#include "i18n/i18n.h"
#include "ui/layout/layout.h"

namespace vxo::tools::screens {
namespace {

using ui::gfx::RGBA;

TEST(Screens, FileNamesSayScreenLanguageAndScale) {
  const struct {
    Shot shot;
    std::string name;
  } cases[] = {
      {{"main-ready", "en", 1}, "main-ready-en@1x.png"},
      {{"login", "ru", 1.5}, "login-ru@1.5x.png"},
      {{"error-over-login", "en", 1.5}, "error-over-login-en@1.5x.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileName(c.shot), c.name);

  auto all = AllShots();
  ASSERT_TRUE(all.has_value()) << all.error().Message();
  EXPECT_EQ(all->size(), ScreenNames().size() * 2 * 2);  // en and ru, scales 1 and 1.5
  // Keyed by file name, so two shots with one name would merge and leave the map smaller than the
  // list of 44 shots.
  std::map<std::string, int> names;
  for (const auto& shot : *all) ++names[FileName(shot)];
  EXPECT_EQ(names.size(), all->size()) << "two screens would share a file";
}

// Each case has a single bad value, because Render stops at its first failed check: language, then
// scale, then screen.
TEST(Screens, RefusesUnknownScreensLanguagesAndScales) {
  const struct {
    Shot shot;
    std::string message;
  } cases[] = {
      {{"settings", "en", 1}, "screens: no screen \"settings\""},
      {{"main-paused", "en", 1}, "screens: no screen \"main-paused\""},
      {{"main-ready", "de", 1}, "screens: no enabled language \"de\""},
      {{"main-ready", "", 1}, "screens: no enabled language \"\""},
      {{"login", "en", 0.5}, "screens: the scale 0.5 is below 1"},
  };
  for (const auto& c : cases) {
    auto frame = Render(c.shot);
    ASSERT_FALSE(frame.has_value()) << c.message;
    EXPECT_EQ(frame.error().Message(), c.message);
  }
}

// Each screen shows something of its own (a panel or phase that failed to show would
// leave the frame of another), and the frame's size follows the scale.
TEST(Screens, EveryScreenIsItsOwnFrame) {
  std::map<std::string, RGBA> frames;
  for (const auto& screen : ScreenNames()) {
    auto frame = Render({screen, "en", 1});
    ASSERT_TRUE(frame.has_value()) << screen << ": " << frame.error().Message();
    EXPECT_EQ(frame->Bounds, ui::gfx::Rect::XYWH(0, 0, 800, 600)) << screen;
    // Runs before the frame is stored, so it meets only earlier screens and each pair is compared
    // once: 11 names make 55 comparisons.
    for (const auto& [other, seen] : frames) EXPECT_NE(seen.Pix, frame->Pix) << screen << " looks like " << other;
    frames.emplace(screen, std::move(*frame));
  }

  auto ru = Render({"main-ready", "ru", 1});
  ASSERT_TRUE(ru.has_value()) << ru.error().Message();
  EXPECT_NE(ru->Pix, frames.at("main-ready").Pix) << "the language changed nothing";

  auto large = Render({"error-over-login", "ru", 1.5});
  ASSERT_TRUE(large.has_value()) << large.error().Message();
  // 800 * 1.5 by 600 * 1.5.
  EXPECT_EQ(large->Bounds, ui::gfx::Rect::XYWH(0, 0, 1200, 900));
}

// The words on the screens come from the language files: every message key the shipped
// layout names (captions and tooltips) has a text of its own in every language.
TEST(Screens, EveryKeyTheLayoutNamesHasItsTexts) {
  auto bundle = i18n::Load();
  ASSERT_TRUE(bundle) << bundle.error().Message();
  auto doc = ui::layout::Load(assets::Embedded(), "VXOstrel");
  ASSERT_TRUE(doc) << doc.error().Message();
  int tooltips = 0;
  for (const auto& [view, v] : doc->Views) {
    for (const auto& e : v.Elements) {
      tooltips += !e.Tooltip.empty();
      for (const std::string& key : {e.Text, e.Tooltip}) {
        if (key.empty()) continue;
        for (const auto& lang : bundle->Languages())
          EXPECT_NE(bundle->T(lang.Code, key), key) << view << " " << e.Name << ": " << key << " in " << lang.Code;
      }
    }
  }
  EXPECT_GE(tooltips, 15);  // the eight pictogram buttons of the main view, the close, five classes, copy
  for (const char* key : {"tooltip.slotEdit", "tooltip.slotDelete", "button.copied", "quickLogin.hintAccount",
                          "quickLogin.hintPassword", "quickLogin.hintClass"}) {
    for (const auto& lang : bundle->Languages()) EXPECT_NE(bundle->T(lang.Code, key), key) << key << " in " << lang.Code;
  }
}

}  // namespace
}  // namespace vxo::tools::screens
