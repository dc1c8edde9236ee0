// The machine fingerprint sent with every sign-in: five identifying components (user,
// computer, MAC address, volume serial, board UUID), each with a note of where it came
// from or why it is missing, gathered once per process and joined into one text.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vxo::game {

// One identifying value. A value that could not be determined is the literal "null"
// and its source, then, is the reason, starting with "null: ".
struct Component {
  std::string Value = "null";
  std::string Source;

  bool Null() const { return Value == "null"; }
  bool operator==(const Component&) const = default;
};

struct Details {
  Component User;
  Component Computer;
  Component MAC;
  Component Volume;
  Component Board;
  std::chrono::nanoseconds Took{0};  // how long the collection ran

  // The five values joined by "/": user/computer/mac/volume/board. A missing value is
  // sent as "null", so the text always has five parts.
  std::string String() const;

  // For each "null" component, in the order above: its name ("user", "computer",
  // "mac", "volume", "board") and the reason in parentheses: "user (neither USER nor LOGNAME is set)".
  std::vector<std::string> Nulls() const;

  bool operator==(const Details&) const = default;
};

// The details of this machine, collected on the first call and kept for the life of
// the process; concurrent callers wait for that one collection and get a copy. Never
// fails: an undeterminable component is "null" with its reason. Can take seconds (name
// resolution), so the launcher calls it early on a background task.
Details Collect();

// Collect().String(): the text sent to the login service.
std::string Fingerprint();

}  // namespace vxo::game
