// Internal to the ambient effects: whether an effect plays continuously or runs when
// triggered, and the request to start a triggered run at the next tick.
#pragma once

namespace vxo::ui::animation {

enum class PlayState {
  Continuous,  // plays whenever visible; Play and Cancel do nothing
  Idle,        // triggered effect at rest: nothing drawn, no ticks wanted
  Requested,   // Play was called; the next tick starts the run
  Running,     // triggered run: what leaves is replaced, flashes keep coming
  Ending,      // the run's time is over: nothing new comes, the last ones finish
};

struct PlayControl {
  PlayState state = PlayState::Continuous;
  PlayState before = PlayState::Continuous;  // the state a cancelled request returns to

  static PlayControl Triggered(bool triggered) {
    PlayState s = triggered ? PlayState::Idle : PlayState::Continuous;
    return {s, s};
  }
  void request();
  void cancel();
};

}  // namespace vxo::ui::animation
