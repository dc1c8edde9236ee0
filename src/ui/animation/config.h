// Ambient effects as data: the settings of an effect's "animation.json" and the rules
// that make them playable. Decoding is strict (a key the format does not name is an
// error) and every rule's message names the key at fault and how to fix it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "ui/gfx/image.h"

namespace vxo::ui::animation {

inline constexpr std::string_view kKindParticles = "particles";
inline constexpr std::string_view kKindFlash = "flash";

// Limits of the particle rules.
inline constexpr int kMaxCount = 500;
inline constexpr int kMaxFPS = 60;
inline constexpr int kMaxFrames = 64;

// "min" and "max".
struct Range {
  double Min = 0;
  double Max = 0;
};

// Side-to-side swing: "amplitude" in pixels, "period" in seconds per full swing.
struct Sway {
  double Amplitude = 0;
  double Period = 0;
};

// Opacity pulsing: "amplitude" (0 to 1, the share of its opacity a particle loses at
// the dimmest), "period" in seconds per pulse.
struct Twinkle {
  double Amplitude = 0;
  double Period = 0;
};

// The "flash" block: the area briefly tinted towards a colour at random moments.
struct FlashConfig {
  Range Every;          // "every": seconds from the end of one flash to the next
  double Duration = 0;  // "duration": seconds one flash takes to fade in and out
  double Opacity = 0;   // "opacity": how far towards the colour at the brightest (0 to 1)
  std::string Color;    // "color": "RRGGBB", optionally preceded by "#"

  // The colour, opaque: "#DDE6FF" and "DDE6FF" are accepted, "#FFF" and "#DDE6FF80"
  // are not.
  [[nodiscard]] Result<gfx::Color> RGBA() const;
};

// The content of an effect's "animation.json". Absent keys are 0.
struct Config {
  std::string Kind;                       // "kind": "particles" (also when empty) or "flash"
  int Count = 0;                          // "count": particles in the area at once
  double FPS = 0;                         // "fps": frames per second the effect asks for
  Range Fall;                             // "fall": vertical speed, pixels per second; negative rises
  animation::Sway Sway;                   // "sway"
  double Wind = 0;                        // "wind": sideways drift, pixels per second; negative left
  Range Opacity;                          // "opacity": each particle's opacity (0 to 1)
  animation::Twinkle Twinkle;             // "twinkle"
  int Frames = 0;                         // "frames": frames per picture strip; 0 counts as 1
  double FrameFPS = 0;                    // "frameFps": frames per second of those strips
  std::optional<FlashConfig> Flash = {};  // "flash"

  bool IsFlash() const { return Kind == kKindFlash; }
  // Particles that only drift sideways.
  bool Drifts() const { return Fall.Min == 0 && Fall.Max == 0; }
  bool Rises() const { return Fall.Min < 0; }
  int FrameCount() const { return Frames < 1 ? 1 : Frames; }

  // The first broken rule for the effect's kind, or nothing.
  [[nodiscard]] Result<void> Validate() const;
};

// Strict decoding of an "animation.json" ("json: unknown field \"speed\"" for a key the
// format does not know), then Validate.
[[nodiscard]] Result<Config> ParseConfig(std::string_view data);

}  // namespace vxo::ui::animation
