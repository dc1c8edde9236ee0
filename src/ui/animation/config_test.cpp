/*
 * Checks the rules and the decoding of effect settings through the exact text of their error
 * messages. The rule tables start from a valid particle or flash configuration, break it with a
 * small change and compare the outcome with a message, or with "ok" for success. The colour table
 * feeds texts straight to the flash colour reader, and the last two tests go through ParseConfig,
 * so they cover decoding and rules together. Where a case breaks two rules at once, the expected
 * message fixes which is checked first, so reordering the checks fails tests even if each rule
 * still holds.
 */
#include "ui/animation/config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vxo::ui::animation {
namespace {

// Success becomes "ok", so one string comparison covers both outcomes and a failed case prints the
// message it got.
std::string validateError(const Config& c) {
  auto r = c.Validate();
  return r ? "ok" : r.error().Message();
}

// The message may come from decoding or from a broken rule; the caller can't tell which except by
// its text.
std::string parseError(std::string_view json) {
  auto c = ParseConfig(json);
  return c ? "ok" : c.error().Message();
}

// The shipped snow, valid as it stands.
Config snow() {
  // Kind stays empty, which counts as particles, so nearly all the particle cases also exercise
  // that default. Twinkle, frames and frameFps stay 0, meaning unused.
  Config c;
  c.Count = 70;
  c.FPS = 30;
  c.Fall = {18, 55};
  c.Sway = {10, 5};
  c.Wind = 4;
  c.Opacity = {0.45, 0.95};
  return c;
}

// The shipped lightning, valid as it stands.
Config lightning() {
  // Only the kind, the frame rate and the flash block are set. The particle settings must stay 0,
  // since a flash refuses them and each case would then report that instead of its own fault.
  Config c;
  c.Kind = "flash";
  c.FPS = 30;
  c.Flash = FlashConfig{{4, 9}, 0.35, 0.55, "#DDE6FF"};
  return c;
}

// One row of a rule table: base builds a valid configuration, change edits it in place, and
// message is the complete text expected from Validate.
struct RuleCase {
  const char* what;
  Config (*base)();
  std::function<void(Config&)> change;
  std::string message;  // "ok" when the result is valid
};

void checkRules(const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    // Built afresh for each case, so a change can't leak into the next one.
    Config config = c.base();
    c.change(config);
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch; the label tells
    // which row failed.
    EXPECT_EQ(validateError(config), c.message) << c.what;
  }
}

// Covers both sides of several limits, such as count 500 and 501. A NaN rate must be refused
// although it is neither below 1 nor above 60, so a rule that tests only for those two would let
// it through. A fall of 0 to 40 is refused even with the wind at 4: a particle given speed 0 would
// not fall, and only 0 and 0 counts as a drift.
TEST(Validate, ParticleRulesInOrder) {
  // The cases for too many frames and for the limit of 64 also set frameFps, because a strip
  // without it breaks a different rule. A period of 0 is accepted for sway as long as its
  // amplitude is 0 too.
  checkRules({
      {"shipped snow", snow, [](Config&) {}, "ok"},
      {"kind named", snow, [](Config& c) { c.Kind = "particles"; }, "ok"},
      {"count 0", snow, [](Config& c) { c.Count = 0; }, "count must be between 1 and 500, got 0"},
      {"count 501", snow, [](Config& c) { c.Count = 501; }, "count must be between 1 and 500, got 501"},
      {"count 500", snow, [](Config& c) { c.Count = 500; }, "ok"},
      {"count before fps", snow, [](Config& c) { c.Count = 0, c.FPS = 0; }, "count must be between 1 and 500, got 0"},
      {"fps 0", snow, [](Config& c) { c.FPS = 0; }, "fps must be between 1 and 60, got 0"},
      {"fps 60.5", snow, [](Config& c) { c.FPS = 60.5; }, "fps must be between 1 and 60, got 60.5"},
      {"fps NaN", snow, [](Config& c) { c.FPS = NAN; }, "fps must be between 1 and 60, got NaN"},
      {"fall reversed", snow, [](Config& c) { c.Fall = {10, 5}; }, "fall.max must be at least fall.min, got 5 < 10"},
      {"fall across 0", snow, [](Config& c) { c.Fall = {-5, 2.5}; },
       "fall.min and fall.max must not have opposite signs: particles either fall (positive) or rise (negative), "
       "got -5 and 2.5"},
      {"nothing moves", snow, [](Config& c) { c.Fall = {0, 0}, c.Wind = 0; },
       "fall.min and fall.max are both 0 and wind is 0, so nothing would move: give a fall speed, or a wind for "
       "particles that drift sideways"},
      {"fog drifts", snow, [](Config& c) { c.Fall = {0, 0}, c.Wind = 12; }, "ok"},
      {"drifts left", snow, [](Config& c) { c.Fall = {0, 0}, c.Wind = -3; }, "ok"},
      {"fall 0..40", snow, [](Config& c) { c.Fall = {0, 40}; },
       "fall.min and fall.max must both be above 0 (falling) or both below 0 (rising), or both 0 for a drift, so "
       "every particle moves: got 0 and 40"},
      {"fall -40..0", snow, [](Config& c) { c.Fall = {-40, 0}; },
       "fall.min and fall.max must both be above 0 (falling) or both below 0 (rising), or both 0 for a drift, so "
       "every particle moves: got -40 and 0"},
      {"rising", snow, [](Config& c) { c.Fall = {-40, -10}; }, "ok"},
      {"sway negative", snow, [](Config& c) { c.Sway.Amplitude = -1; }, "sway.amplitude must not be negative, got -1"},
      {"sway without period", snow, [](Config& c) { c.Sway = {5, 0}; },
       "sway.period must be greater than 0 when sway.amplitude is set, got 0"},
      {"no sway", snow, [](Config& c) { c.Sway = {0, 0}; }, "ok"},
      {"twinkle 1.5", snow, [](Config& c) { c.Twinkle = {1.5, 2}; },
       "twinkle.amplitude must be between 0 and 1, got 1.5"},
      {"twinkle negative", snow, [](Config& c) { c.Twinkle = {-0.1, 2}; },
       "twinkle.amplitude must be between 0 and 1, got -0.1"},
      {"twinkle without period", snow, [](Config& c) { c.Twinkle = {0.5, -1}; },
       "twinkle.period must be greater than 0 when twinkle.amplitude is set, got -1"},
      {"twinkle 1", snow, [](Config& c) { c.Twinkle = {1, 2}; }, "ok"},
      {"opacity.min 0", snow, [](Config& c) { c.Opacity = {0, 1}; }, "opacity.min must be greater than 0, got 0"},
      {"opacity.max 1.2", snow, [](Config& c) { c.Opacity = {0.5, 1.2}; }, "opacity.max must not exceed 1, got 1.2"},
      {"opacity reversed", snow, [](Config& c) { c.Opacity = {0.9, 0.5}; },
       "opacity.max must be at least opacity.min, got 0.5 < 0.9"},
      {"frames -1", snow, [](Config& c) { c.Frames = -1; }, "frames must be between 1 and 64, got -1"},
      {"frames 65", snow, [](Config& c) { c.Frames = 65, c.FrameFPS = 8; }, "frames must be between 1 and 64, got 65"},
      {"frames 64", snow, [](Config& c) { c.Frames = 64, c.FrameFPS = 60; }, "ok"},
      {"frames 8 without frameFps", snow, [](Config& c) { c.Frames = 8; },
       "frameFps must be above 0 and at most 60 when frames is more than 1, got 0"},
      {"frameFps 61", snow, [](Config& c) { c.Frames = 2, c.FrameFPS = 61; },
       "frameFps must be above 0 and at most 60 when frames is more than 1, got 61"},
      {"frames 0 with frameFps", snow, [](Config& c) { c.FrameFPS = 8; },
       "frameFps only applies when frames is more than 1 (a picture cut into a strip), got frames 0"},
      {"frames 1 with frameFps", snow, [](Config& c) { c.Frames = 1, c.FrameFPS = 8; },
       "frameFps only applies when frames is more than 1 (a picture cut into a strip), got frames 1"},
      {"frames 1", snow, [](Config& c) { c.Frames = 1; }, "ok"},
  });
}

// A flash may leave fps at 0, but a value that is given must lie in the range, so 0.5 fails. With
// fps 99 and count 1 the message names fps, so the rate is checked ahead of the particle settings.
// One nonzero member is enough to refuse a pair, as with sway.period alone, and frames 1 is
// refused although it means the same picture count as 0.
TEST(Validate, KindsAndFlashRules) {
  // The changes that write through c.Flash rely on lightning() having filled it; the two rows
  // based on snow have no block to write to. An all-default block on particles is still refused,
  // since its presence counts and not its content, and "Flash" fails because the kind is
  // case-sensitive.
  checkRules({
      {"shipped lightning", lightning, [](Config&) {}, "ok"},
      {"fps absent", lightning, [](Config& c) { c.FPS = 0; }, "ok"},
      {"fps 0.5", lightning, [](Config& c) { c.FPS = 0.5; }, "fps must be between 1 and 60, got 0.5"},
      {"fps 61", lightning, [](Config& c) { c.FPS = 61; }, "fps must be between 1 and 60, got 61"},
      {"count", lightning, [](Config& c) { c.Count = 10; }, "count does not apply to a flash"},
      {"count before wind", lightning, [](Config& c) { c.Wind = 3, c.Count = 10; }, "count does not apply to a flash"},
      {"fall", lightning, [](Config& c) { c.Fall.Max = 1; }, "fall does not apply to a flash"},
      {"sway", lightning, [](Config& c) { c.Sway.Period = 1; }, "sway does not apply to a flash"},
      {"wind", lightning, [](Config& c) { c.Wind = -2; }, "wind does not apply to a flash"},
      {"opacity", lightning, [](Config& c) { c.Opacity.Min = 0.5; }, "opacity does not apply to a flash"},
      {"twinkle", lightning, [](Config& c) { c.Twinkle.Amplitude = 0.5; }, "twinkle does not apply to a flash"},
      {"frames", lightning, [](Config& c) { c.Frames = 1; }, "frames does not apply to a flash"},
      {"frameFps", lightning, [](Config& c) { c.FrameFPS = 8; }, "frameFps does not apply to a flash"},
      {"particle setting before fps", lightning, [](Config& c) { c.FPS = 99, c.Count = 1; },
       "fps must be between 1 and 60, got 99"},
      {"no flash block", lightning, [](Config& c) { c.Flash.reset(); },
       R"(an effect of kind "flash" needs a flash block)"},
      {"every.min 0", lightning, [](Config& c) { c.Flash->Every.Min = 0; },
       "flash.every.min must be greater than 0, got 0"},
      {"every reversed", lightning, [](Config& c) { c.Flash->Every = {5, 4}; },
       "flash.every.max must be at least flash.every.min, got 4 < 5"},
      {"every fixed", lightning, [](Config& c) { c.Flash->Every = {5, 5}; }, "ok"},
      {"duration 0", lightning, [](Config& c) { c.Flash->Duration = 0; },
       "flash.duration must be greater than 0, got 0"},
      {"opacity 0", lightning, [](Config& c) { c.Flash->Opacity = 0; },
       "flash.opacity must be above 0 and at most 1, got 0"},
      {"opacity 1.5", lightning, [](Config& c) { c.Flash->Opacity = 1.5; },
       "flash.opacity must be above 0 and at most 1, got 1.5"},
      {"opacity 1", lightning, [](Config& c) { c.Flash->Opacity = 1; }, "ok"},
      {"short colour", lightning, [](Config& c) { c.Flash->Color = "#FFF"; },
       R"(flash.color must be "#RRGGBB", got "#FFF")"},
      {"flash block on particles", snow, [](Config& c) { c.Flash = FlashConfig{}; },
       R"(flash only belongs on an effect whose kind is "flash")"},
      {"unknown kind", snow, [](Config& c) { c.Kind = "Flash"; },
       R"(kind must be "particles" or "flash", got "Flash")"},
  });
}

// Besides wrong lengths, the table holds texts of exactly six characters that a lenient number
// parser could accept, such as a leading space, a plus sign or "0x". They must fail on the digits.
// Lower and upper case may be mixed.
TEST(FlashConfig, Colour) {
  struct Case {
    const char* text;
    gfx::Color want;  // all zero when refused
  } cases[] = {
      {"#DDE6FF", {0xDD, 0xE6, 0xFF, 255}},
      {"DDE6FF", {0xDD, 0xE6, 0xFF, 255}},
      {"#0a1B2c", {0x0A, 0x1B, 0x2C, 255}},
      {"#DDE6FF80", {}},
      {"#FFF", {}},
      {"", {}},
      {"#", {}},
      {"##DDE6F", {}},  // only one "#" is removed
      {"#GG0000", {}},
      {"0xDDEE", {}},
      {" DDE6F", {}},
      {"+DDE6F", {}},
  };
  for (const Case& c : cases) {
    FlashConfig flash;
    flash.Color = c.text;
    auto colour = flash.RGBA();
    // An all-zero colour can mark refusal because a successful read has alpha 255: even "#000000"
    // would give {0, 0, 0, 255}, which differs from it.
    if (c.want == gfx::Color{}) {
      ASSERT_FALSE(colour) << c.text;
      // The message quotes the text as written, including its "#". Building it by hand works
      // because no text here holds a quote or a backslash.
      EXPECT_EQ(colour.error().Message(), std::string(R"(flash.color must be "#RRGGBB", got ")") + c.text + "\"");
      continue;
    }
    ASSERT_TRUE(colour) << c.text << ": " << colour.error().Message();
    EXPECT_EQ(*colour, c.want) << c.text;
  }
}

// Each group of settings is checked after a full parse, so the documents must also satisfy the
// rules. The fractions are compared exactly: the decoder has to yield the same double as the
// literal in the code.
TEST(ParseConfig, ReadsEveryKey) {
  // The null flash must read as absent; as a block it would be refused on particles.
  auto c = ParseConfig(R"({
    "kind": "particles", "count": 26, "fps": 30, "fall": {"min": 22, "max": 45.5},
    "sway": {"amplitude": 24, "period": 3.5}, "wind": -14, "opacity": {"min": 0.85, "max": 1},
    "twinkle": {"amplitude": 0.7, "period": 2.5}, "frames": 8, "frameFps": 8, "flash": null
  })");
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_EQ(c->Kind, "particles");
  EXPECT_EQ(c->Count, 26);
  EXPECT_EQ(c->FPS, 30);
  EXPECT_EQ(c->Fall.Min, 22);
  EXPECT_EQ(c->Fall.Max, 45.5);
  EXPECT_EQ(c->Sway.Amplitude, 24);
  EXPECT_EQ(c->Sway.Period, 3.5);
  EXPECT_EQ(c->Wind, -14);
  EXPECT_EQ(c->Opacity.Min, 0.85);
  EXPECT_EQ(c->Opacity.Max, 1);
  EXPECT_EQ(c->Twinkle.Amplitude, 0.7);
  EXPECT_EQ(c->Twinkle.Period, 2.5);
  EXPECT_EQ(c->Frames, 8);
  EXPECT_EQ(c->FrameFPS, 8);
  EXPECT_FALSE(c->Flash);
  EXPECT_FALSE(c->IsFlash());
  // A fall from 22 to 45.5 is neither 0 at both ends nor below 0, so it counts as neither drifting
  // nor rising.
  EXPECT_FALSE(c->Drifts());
  EXPECT_FALSE(c->Rises());
  EXPECT_EQ(c->FrameCount(), 8);

  // No fps and no particle settings: both may be left out for a flash.
  auto flash = ParseConfig(
      R"({"kind": "flash",
          "flash": {"every": {"min": 4, "max": 9}, "duration": 0.35, "opacity": 0.55, "color": "#DDE6FF"}})");
  ASSERT_TRUE(flash) << flash.error().Message();
  EXPECT_TRUE(flash->IsFlash());
  // Stops the test here if the block is missing, since the checks below dereference it.
  ASSERT_TRUE(flash->Flash);
  EXPECT_EQ(flash->Flash->Every.Min, 4);
  EXPECT_EQ(flash->Flash->Every.Max, 9);
  EXPECT_EQ(flash->Flash->Duration, 0.35);
  EXPECT_EQ(flash->Flash->Opacity, 0.55);
  EXPECT_EQ(flash->Flash->Color, "#DDE6FF");
  // The absent frames key reads as 0, which FrameCount turns into 1.
  EXPECT_EQ(flash->FrameCount(), 1);

  // With fall left out both speeds are 0, so only the wind of 12 keeps this document valid. The
  // missing kind is accepted as particles.
  auto fog = ParseConfig(R"({"count": 6, "fps": 20, "wind": 12, "opacity": {"min": 0.35, "max": 0.6}})");
  ASSERT_TRUE(fog) << fog.error().Message();
  EXPECT_TRUE(fog->Drifts());
  // The min of a rising range is its fastest speed, -8 here against -3. Rises looks at the min
  // alone, which is enough because a range from below 0 up to 0 or more is refused.
  auto rising =
      ParseConfig(R"({"count": 6, "fps": 20, "fall": {"min": -8, "max": -3}, "opacity": {"min": 1, "max": 1}})");
  ASSERT_TRUE(rising) << rising.error().Message();
  EXPECT_TRUE(rising->Rises());
}

// Many of these documents would break a rule too, for instance by having no fps, yet the decoding
// error is the one expected because decoding comes first. Keys are case-sensitive, nested ones are
// reported with their path, and 3000000000 fails because it exceeds the largest 32-bit int,
// 2147483647.
TEST(ParseConfig, DecodingErrors) {
  // Has no braces of its own, so a case can append one more key and close the object; that key is
  // then its only fault.
  const std::string valid = R"("count": 6, "fps": 20, "fall": {"min": 1, "max": 2}, "opacity": {"min": 0.5, "max": 1})";
  struct Case {
    std::string json;
    const char* message;
  } cases[] = {
      {"{" + valid + R"(, "opactiy": 1})", R"(json: unknown field "opactiy")"},
      {"{" + valid + R"(, "Count": 1})", R"(json: unknown field "Count")"},
      {R"({"count": 6, "fall": {"min": 1, "max": 2, "avg": 3}})", R"(json: unknown field "avg" in fall)"},
      {R"({"kind": "flash", "flash": {"every": {"min": 1, "mx": 2}}})", R"(json: unknown field "mx" in flash.every)"},
      {R"({"flash": {"colour": "#FFFFFF"}})", R"(json: unknown field "colour" in flash)"},
      {R"({"count": "10"})", "json: cannot unmarshal string into field count of type int"},
      {R"({"count": 10.5})", "json: cannot unmarshal number into field count of type int"},
      {R"({"count": 3000000000})", "json: cannot unmarshal number into field count of type int"},
      {R"({"frames": true})", "json: cannot unmarshal bool into field frames of type int"},
      {R"({"fps": "30"})", "json: cannot unmarshal string into field fps of type float64"},
      {R"({"fall": 5})", "json: cannot unmarshal number into field fall of type object"},
      {R"({"sway": {"amplitude": [1]}})", "json: cannot unmarshal array into field sway.amplitude of type float64"},
      {R"({"kind": 1})", "json: cannot unmarshal number into field kind of type string"},
      {R"({"flash": []})", "json: cannot unmarshal array into field flash of type object"},
      {R"({"flash": {"every": {"min": "4"}}})",
       "json: cannot unmarshal string into field flash.every.min of type float64"},
      {R"({"flash": {"color": 16777215}})", "json: cannot unmarshal number into field flash.color of type string"},
      {R"({"count": 6, "count": 7})", R"(json: field "count" is given twice)"},
      {"[]", "json: the document must be an object, not array"},
      // Valid JSON, broken rules: the count left out is 0.
      {R"({"fps": 30, "fall": {"min": 1, "max": 2}, "opacity": {"min": 0.5, "max": 1}})",
       "count must be between 1 and 500, got 0"},
      {"{" + valid + R"(, "flash": {}})", R"(flash only belongs on an effect whose kind is "flash")"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseError(c.json), c.message) << c.json;
  // Cut-off, empty and doubled input only has to fail; the wording is left open.
  EXPECT_NE(parseError("{"), "ok");
  EXPECT_NE(parseError(""), "ok");
  EXPECT_NE(parseError("{} {}"), "ok");
}

}  // namespace
}  // namespace vxo::ui::animation
