/*
 * Tries the Base interface first, then Showable; any other widget is left unchanged.
 */
#include "ui/views/picture.h"

namespace vxo::ui::views {

void SetShown(widgets::Widget& w, bool on) {
  if (auto* b = dynamic_cast<widgets::Base*>(&w)) {
    b->SetVisible(on);
  } else if (auto* s = dynamic_cast<Showable*>(&w)) {
    s->SetVisible(on);
  }
}

}  // namespace vxo::ui::views
