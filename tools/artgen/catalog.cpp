/*
 * Turns each image description into one picture per state, then draws the application icon once
 * per size. Render walks themes, languages and specs; renderImage builds the Look handed to the
 * drawing code and expands the states; draw deals with the disabled state and drawState picks the
 * drawing by kind. The first failure ends the run and is returned, so no partial art comes out.
 */
#include "catalog.h"

#include "base/fmt.h"
#include "app_icon.h"
#include "backgrounds.h"
#include "buttons.h"
#include "flags.h"
#include "icons.h"

namespace vxo::artgen {
namespace {

Result<Layer> drawState(const Look& look, const ImageSpec& spec, State state) {
  switch (spec.kind) {
    case Kind::Scene: return DrawScene(look, spec);
    case Kind::Panel: return DrawPanel(look, spec);
    case Kind::Button: return DrawButton(look, spec, state);
    case Kind::CloseButton: return DrawCloseButton(look, spec, state);
    case Kind::ClassButton: return DrawClassButton(look, spec, state);
    case Kind::Icon: return DrawIcon(look, spec, state);
    case Kind::Flag: return DrawFlag(look, spec, state);
    case Kind::Progress: return DrawProgress(look, spec);
  }
  return Fail(Errorf("%q: unknown kind", spec.name));
}

Result<Layer> draw(const Look& look, const ImageSpec& spec, State state) {
  // Switched-off art is the normal art, greyed: the two always match in size and shape.
  if (state != State::Disabled) return drawState(look, spec, state);
  // The kind's own drawing is asked for Normal here, so it never receives Disabled.
  auto normal = drawState(look, spec, State::Normal);
  if (!normal) return normal;
  // The flag of the language in use is the one switched off: it stays recognisable.
  if (spec.kind == Kind::Flag) return normal->Switched(0.6f, 0.25f, 0.92f);
  return SwitchOff(*normal);
}

Result<void> renderImage(const Sources& src, const gfx::FontSet& fonts, const std::string& theme,
                         const std::string& table, const ImageSpec& spec, Art& out) {
  const Look look{src.PaletteFor(spec.season), fonts, src, table};
  // The empty suffix comes first and stands for the normal state: a spec with the single state
  // "hover" gives name.png, then name_hover.png.
  std::vector<std::string> suffixes = {""};
  for (const std::string& s : spec.states) suffixes.push_back("_" + s);
  for (const std::string& suffix : suffixes) {
    // StateOf matches bare words, so the underscore that only the file name needs is dropped.
    auto layer = draw(look, spec, StateOf(suffix.empty() ? "" : suffix.substr(1)));
    if (!layer) return Fail(Errorf("%s/%s: %w", theme, table, layer.error()));
    out.pictures.push_back({Sprintf("theme/%s/%s/%s%s.png", theme, table, spec.name, suffix), layer->ToRGBA()});
  }
  return {};
}

}  // namespace

Result<Art> Render(const Sources& src, const gfx::FontSet& fonts) {
  Art art;
  for (const ThemeArt& t : src.themes) {
    // The language serves as both the table and the folder, so these images are drawn anew for
    // each language; the others are drawn once, under "shared".
    for (const std::string& lang : src.languages)
      for (const ImageSpec& spec : t.perLanguage)
        if (auto ok = renderImage(src, fonts, t.theme, lang, spec, art); !ok) return Fail(ok);
    for (const ImageSpec& spec : t.shared)
      if (auto ok = renderImage(src, fonts, t.theme, "shared", spec, art); !ok) return Fail(ok);
  }
  art.iconPath = src.iconPath;
  for (int size : src.iconSizes) art.iconImages.push_back(DrawAppIcon(src.palette, size).ToRGBA());
  return art;
}

}  // namespace vxo::artgen
