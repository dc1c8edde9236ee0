// Fonts for the interface: the font files a layout names, resolved into sets that
// always render (the bold face compiled into the program stands behind every set),
// sized faces cached per set, and the book of named sets a view draws with.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gfx/image.h"

namespace vxo::ui::gfx {

// Vertical metrics of a face, in 1/64 pixel.
struct FaceMetrics {
  int Ascent = 0;   // above the baseline
  int Descent = 0;  // below the baseline, positive
  int Height = 0;   // recommended distance between baselines
};

// One font at one size: measures and draws UTF-8 text. Safe to use from any thread.
class FontFace {
 public:
  virtual ~FontFace() = default;
  virtual FaceMetrics Metrics() const = 0;
  // The text's advance width in 1/64 pixel, kerning included.
  virtual int64_t Advance(std::string_view text) const = 0;
  // Composites the glyphs in colour `c` (source-over) onto `dst` with the baseline
  // origin at `dot` (1/64 pixel). Glyphs are clipped only to the image.
  virtual void Draw(RGBA& dst, Point dot, std::string_view text, Color c) const = 0;
};

class FontFile;  // a parsed font file (face.h)

// A font set: the font a layout's font name resolved to, the compiled-in face for the
// characters that font lacks, and the sized faces made so far.
class FontSet {
 public:
  // A set without any font: it measures and draws with the stub face (nothing drawn,
  // 6 pixels per character, ascent 9, descent 3, height 12).
  FontSet();
  FontSet(std::shared_ptr<const FontFile> source, std::shared_ptr<const FontFile> fallback, std::string name);
  ~FontSet();

  // Where the set's font came from: a file name "... (shipped with the client)", a
  // system font's full path, or the compiled-in face's name "... (embedded)".
  const std::string& Name() const { return name_; }

  // The face for `points` (an em of points × 4/3 pixels), made on first request and
  // kept for the life of the set.
  std::shared_ptr<const FontFace> Face(double points) const;

 private:
  std::shared_ptr<const FontFile> source_, fallback_;
  std::string name_;
  mutable std::mutex mu_;
  mutable std::map<int, std::shared_ptr<const FontFace>> faces_;  // by em in 1/64 pixel
};

// Finds a font file shipped with the client by its bare file name; nothing when the
// client does not ship it.
using FontLookup = std::function<std::optional<std::string>(const std::string& name)>;

// A set from the first of `files` that loads: each bare file name (names holding "/",
// "\" or ":" are skipped) is looked for with `lookup` (when given), then among the
// system's fonts by file name. Without any, the set draws with the compiled-in face.
std::shared_ptr<const FontSet> NewFontSetFrom(const FontLookup& lookup, const std::vector<std::string>& files);
std::shared_ptr<const FontSet> NewFontSet(const std::vector<std::string>& files);

// The process-wide default set, made on first use from the system's interface fonts.
std::shared_ptr<const FontSet> DefaultFonts();
// Replaces the default set; an absent set is ignored.
void SetDefaultFonts(std::shared_ptr<const FontSet> set);

// Lets go of what the system's font service keeps for the process (its configuration
// and caches), once no font is being looked up any more: at the end of a run. Font sets
// already made stay usable; a later lookup starts the service again.
void ReleaseSystemFonts();

// The font sets of a layout by name, and the set for names it does not hold. A book
// without a default set (default-constructed) stands for no book at all: it answers
// with DefaultFonts.
class FontBook {
 public:
  FontBook() = default;
  explicit FontBook(std::shared_ptr<const FontSet> def) : def_(std::move(def)) {}

  // Enters the set under the name; an empty name or an absent set is ignored.
  void Add(std::string_view name, std::shared_ptr<const FontSet> set);
  std::shared_ptr<const FontSet> Default() const;
  // The named set, else the default set.
  std::shared_ptr<const FontSet> For(std::string_view name) const;
  // For the log: "name=set name" per entry by name, joined by ", "; the default set's
  // name when the book has no entries.
  std::string Describe() const;

 private:
  std::map<std::string, std::shared_ptr<const FontSet>, std::less<>> sets_;
  std::shared_ptr<const FontSet> def_;
};

inline FontBook NewFontBook(std::shared_ptr<const FontSet> def) { return FontBook(std::move(def)); }

}  // namespace vxo::ui::gfx
