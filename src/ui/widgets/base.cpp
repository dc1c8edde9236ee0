/*
 * Hit test shared by Container's lookup and release, so both ignore hidden and disabled widgets.
 */
#include "ui/widgets/base.h"

namespace vxo::ui::widgets {

bool Contains(const Widget& w, gfx::Point p) {
  if (!w.Visible()) return false;
  if (auto* i = dynamic_cast<const Interactive*>(&w); i && !i->Enabled()) return false;
  return w.Bounds().Contains(p);
}

}  // namespace vxo::ui::widgets
