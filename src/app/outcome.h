// What the window tells the player when an update ends, chosen from the run's result:
// the status line (a message key with its arguments, so that a language switch can say
// it again), the hint of a failure's reason, and whether a message box shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "i18n/i18n.h"
#include "updater/updater.h"

namespace vxo::app {

// A text on screen that can be said again in another language: a message key with its
// arguments, or a fixed text (the same in every language).
struct Phrase {
  using Arg = std::variant<int64_t, std::string>;
  std::string key;  // empty: `fixed` is the text
  std::vector<Arg> args;
  std::string fixed;

  static Phrase Fixed(std::string text) { return {.key = {}, .args = {}, .fixed = std::move(text)}; }
  template <class... A>
  static Phrase Key(std::string key, const A&... args) {
    return {.key = std::move(key), .args = {toArg(args)...}, .fixed = {}};
  }
  std::string Render(const i18n::Bundle& texts, std::string_view language) const;
  bool operator==(const Phrase&) const = default;

 private:
  template <class T>
  static Arg toArg(const T& v) {
    if constexpr (std::is_integral_v<T>) {
      return static_cast<int64_t>(v);
    } else {
      return std::string(v);
    }
  }
};

struct Outcome {
  Phrase status;        // the status line; a failure's message box opens with it
  std::string hintKey;  // what the message box adds for the failure's reason; "" for none
  bool showBox = false;  // a failure other than a cancellation
  bool operator==(const Outcome&) const = default;
};

// The outcome of a finished run; `full`: the run was a full check. A failure's message
// and hint follow its reason, whichever phase it failed in: a disk that fills during the
// download says so, as the free-space check before it does. A full check that found
// nothing to mend says that every file was checked.
Outcome OutcomeOf(const updater::RunResult& r, bool full);

}  // namespace vxo::app
