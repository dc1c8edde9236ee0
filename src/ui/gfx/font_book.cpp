// The font book: a layout's font sets by name.
#include "ui/gfx/fonts.h"

namespace vxo::ui::gfx {

// Adding a name again replaces its set. Dropping absent sets here is what lets Describe use each
// entry without a null check.
void FontBook::Add(std::string_view name, std::shared_ptr<const FontSet> set) {
  if (name.empty() || !set) return;
  sets_.insert_or_assign(std::string(name), std::move(set));
}

// Asks for the process default on each call, so a later SetDefaultFonts shows through.
std::shared_ptr<const FontSet> FontBook::Default() const { return def_ ? def_ : DefaultFonts(); }

std::shared_ptr<const FontSet> FontBook::For(std::string_view name) const {
  auto it = sets_.find(name);
  return it != sets_.end() ? it->second : Default();
}

std::string FontBook::Describe() const {
  if (sets_.empty()) return Default()->Name();
  std::string out;
  for (const auto& [name, set] : sets_) {
    if (!out.empty()) out += ", ";
    out += name + "=" + set->Name();
  }
  return out;
}

}  // namespace vxo::ui::gfx
