// Starting and cancelling a triggered run.
#include "ui/animation/play.h"

namespace vxo::ui::animation {

void PlayControl::request() {
  if (state == PlayState::Continuous || state == PlayState::Requested) return;
  before = state;
  state = PlayState::Requested;
}

void PlayControl::cancel() {
  // A request no tick has seen yet leaves no trace; a started run goes on.
  if (state == PlayState::Requested) state = before;
}

}  // namespace vxo::ui::animation
