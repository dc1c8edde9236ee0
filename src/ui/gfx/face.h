// Inside the font sets: parsed font files, the sized faces made from them and the stub
// face. The font library stays behind this header.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "ui/gfx/fonts.h"

namespace vxo::ui::gfx {

// A font file that the font library accepted, with its bytes.
class FontFile {
 public:
  // Parses the first face of `bytes` (TrueType or OpenType, scalable).
  [[nodiscard]] static Result<std::shared_ptr<const FontFile>> Parse(std::string bytes);

  const std::string& Bytes() const { return *bytes_; }
  // The face's own name: family and style ("Go Bold"); the style is left out when it
  // is "Regular".
  const std::string& FaceName() const { return faceName_; }

 private:
  FontFile(std::shared_ptr<const std::string> bytes, std::string faceName)
      : bytes_(std::move(bytes)), faceName_(std::move(faceName)) {}
  std::shared_ptr<const std::string> bytes_;
  std::string faceName_;
};

// The em in 1/64 pixel for a size in points at 96 DPI (points × 4/3 × 64 + 0.5,
// truncated), kept between 1 and 2048 pixels.
int emFor(double points);

// A face of `source` at `em` (1/64 pixel) with full hinting; characters that `source`
// lacks come from `fallback` (may be null, or the same file).
std::shared_ptr<const FontFace> newFace(std::shared_ptr<const FontFile> source,
                                        std::shared_ptr<const FontFile> fallback, int em);

// The face of a set without any font: draws nothing, advances 6 pixels per character,
// no kerning, ascent 9, descent 3, height 12.
std::shared_ptr<const FontFace> newStubFace();

// The bold face compiled into the program.
std::string_view embeddedFace();

}  // namespace vxo::ui::gfx
