// Decoding "animation.json" and reading the flash colour.
#include "ui/animation/config.h"

#include <initializer_list>

#include "base/fmt.h"
#include "base/hex.h"
#include "jsonutil/strict.h"

namespace vxo::ui::animation {
namespace {

using jsonutil::Json;

std::string joinWhere(std::string_view where, std::string_view key) {
  return where.empty() ? std::string(key) : Sprintf("%s.%s", where, key);
}

// A two-number object such as "fall": {"min": 18, "max": 55}; absent or null leaves
// both at 0.
Result<void> readPair(const Json& object, std::string_view key, std::string_view where, const char* first,
                      const char* second, double& a, double& b) {
  const Json* v = jsonutil::Member(object, key);
  if (!v) return {};
  if (!v->is_object()) return Fail(jsonutil::TypeError(*v, where, key, "object"));
  std::string path = joinWhere(where, key);
  // Unknown keys are refused before either number is read, so a misspelt key is reported ahead of
  // a wrong type beside it.
  if (auto r = jsonutil::OnlyKnown(*v, {first, second}, path); !r) return r;
  if (auto r = jsonutil::ReadFloat64(*v, first, a, path); !r) return r;
  return jsonutil::ReadFloat64(*v, second, b, path);
}

Result<void> readRange(const Json& object, std::string_view key, std::string_view where, Range& out) {
  return readPair(object, key, where, "min", "max", out.Min, out.Max);
}

// Success with an empty optional means the key is absent or null; an object, even an empty one,
// gives a filled optional.
Result<std::optional<FlashConfig>> decodeFlash(const Json& doc) {
  const Json* v = jsonutil::Member(doc, "flash");
  if (!v) return std::nullopt;
  if (!v->is_object()) return Fail(jsonutil::TypeError(*v, "", "flash", "object"));
  if (auto r = jsonutil::OnlyKnown(*v, {"every", "duration", "opacity", "color"}, "flash"); !r) {
    return Fail(r);
  }
  FlashConfig f;
  // All four reads run, left to right as a braced list guarantees, before the loop looks at a
  // result; the first failure in that order is returned and f is dropped.
  for (auto r : {readRange(*v, "every", "flash", f.Every), jsonutil::ReadFloat64(*v, "duration", f.Duration, "flash"),
                 jsonutil::ReadFloat64(*v, "opacity", f.Opacity, "flash"),
                 jsonutil::ReadString(*v, "color", f.Color, "flash")}) {
    if (!r) return Fail(r);
  }
  return f;
}

Result<Config> decode(std::string_view data) {
  auto doc = jsonutil::ParseStrict(data);
  if (!doc) return Fail(doc);
  if (auto r = jsonutil::ExpectDocument(*doc); !r) return Fail(r);
  if (auto r = jsonutil::OnlyKnown(
          *doc, {"kind", "count", "fps", "fall", "sway", "wind", "opacity", "twinkle", "frames", "frameFps", "flash"},
          "");
      !r) {
    return Fail(r);
  }

  Config c;
  // Read in the order of the format's description, so that the first wrong type is the
  // one reported.
  const Json& d = *doc;
  // The braced list runs every read in the order written before the loop starts, so moving an
  // entry changes which error is reported when two keys are wrong.
  for (auto r : {jsonutil::ReadString(d, "kind", c.Kind, ""), jsonutil::ReadInt(d, "count", c.Count, ""),
                 jsonutil::ReadFloat64(d, "fps", c.FPS, ""), readRange(d, "fall", "", c.Fall),
                 readPair(d, "sway", "", "amplitude", "period", c.Sway.Amplitude, c.Sway.Period),
                 jsonutil::ReadFloat64(d, "wind", c.Wind, ""), readRange(d, "opacity", "", c.Opacity),
                 readPair(d, "twinkle", "", "amplitude", "period", c.Twinkle.Amplitude, c.Twinkle.Period),
                 jsonutil::ReadInt(d, "frames", c.Frames, ""), jsonutil::ReadFloat64(d, "frameFps", c.FrameFPS, "")}) {
    if (!r) return Fail(r);
  }
  // This comes after the loop, so a fault inside the flash block shows only once the other keys
  // have decoded.
  auto flash = decodeFlash(d);
  if (!flash) return Fail(flash);
  c.Flash = std::move(*flash);
  return c;
}

}  // namespace

Result<gfx::Color> FlashConfig::RGBA() const {
  std::string_view hex = Color;
  // At most one "#" goes: "##DDE6F" keeps six characters and fails at the digit test, not at the
  // length test.
  if (hex.starts_with('#')) hex.remove_prefix(1);
  auto bad = [&] { return Fail(Errorf("flash.color must be \"#RRGGBB\", got %q", Color)); };
  if (hex.size() != 6) return bad();
  uint8_t channel[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return bad();
    // Two digits make one channel: "E6" is 14 * 16 + 6 = 230. The largest, "FF", is 15 * 16 + 15 =
    // 255, so the cast loses nothing.
    channel[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return gfx::Color{channel[0], channel[1], channel[2], 255};
}

Result<Config> ParseConfig(std::string_view data) {
  auto c = decode(data);
  if (!c) return c;
  // The rules run only on a document that decoded fully, so a type error is reported before a
  // broken rule.
  if (auto r = c->Validate(); !r) return Fail(r);
  return c;
}

}  // namespace vxo::ui::animation
