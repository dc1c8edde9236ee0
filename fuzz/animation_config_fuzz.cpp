// Fuzz target for the effect settings reader. Accepted settings must pass Validate again
// and hold the limits a player of the effect relies on; the text as a flash colour must
// either give an opaque colour or be refused.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/animation/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace animation = vxo::ui::animation;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto c = animation::ParseConfig(input)) {
    if (!c->Validate()) __builtin_trap();
    if (c->IsFlash()) {
      if (!c->Flash || !c->Flash->RGBA() || !(c->Flash->Every.Min > 0) || !(c->Flash->Duration > 0)) __builtin_trap();
      if (c->Count != 0 || c->Frames != 0) __builtin_trap();
    } else {
      if (c->Flash || c->Count < 1 || c->Count > animation::kMaxCount) __builtin_trap();
      if (c->FrameCount() < 1 || c->FrameCount() > animation::kMaxFrames) __builtin_trap();
      if (!(c->FPS >= 1 && c->FPS <= animation::kMaxFPS)) __builtin_trap();
      // Every particle moves: it falls, rises or drifts with a wind.
      bool moves =
          c->Drifts() ? c->Wind != 0 : (c->Fall.Min > 0 && c->Fall.Max > 0) || (c->Fall.Min < 0 && c->Fall.Max < 0);
      if (!moves) __builtin_trap();
      if (!(c->Opacity.Min > 0 && c->Opacity.Max <= 1)) __builtin_trap();
    }
  }

  animation::FlashConfig flash;
  flash.Color = std::string(input);
  if (auto colour = flash.RGBA(); colour && colour->A != 255) __builtin_trap();
  return 0;
}
