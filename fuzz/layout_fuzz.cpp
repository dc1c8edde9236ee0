// Fuzz target for the layout document: strict decoding and every validation rule. An
// accepted layout must keep the promises the views rely on.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/layout/layout.h"

namespace {

using namespace vxo::ui::layout;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void checkAccepted(const Layout& layout) {
  check(layout.Validate().has_value());
  check(layout.Scene.Width >= 1 && layout.Scene.Height >= 1);
  for (std::string_view name : {ViewMain, ViewLogin, ViewError, ViewConfirm, ViewQuickLogin, ViewProfile}) {
    check(layout.Views.contains(std::string(name)));
  }
  for (const auto& [name, view] : layout.Views) {
    const Size area = name == ViewMain ? layout.Scene : view.Size;
    const vxo::ui::gfx::Rect whole = vxo::ui::gfx::Rect::XYWH(0, 0, area.Width, area.Height);
    for (const Element& e : view.Elements) {
      // Every element is named, visible and inside its view.
      check(!e.Name.empty() && e.Bounds.Set());
      check(whole.Intersect(e.Bounds.Rectangle()) == e.Bounds.Rectangle());
      auto play = e.PlayFor();
      check(play > std::chrono::nanoseconds(0) && play <= std::chrono::seconds(600));
    }
    // Drawing order is a stable reordering by layer.
    auto order = view.DrawOrder();
    check(order.size() == view.Elements.size());
    for (size_t i = 1; i < order.size() && !view.Layers.empty(); ++i) {
      auto rank = [&](const Element& e) { return std::find(view.Layers.begin(), view.Layers.end(), e.Layer); };
      check(rank(order[i - 1]) <= rank(order[i]));
    }
    if (view.Position) (void)view.Position->Resolve(layout.Scene.Width, view.Size.Width);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto layout = Parse(input)) checkAccepted(*layout);
  return 0;
}
