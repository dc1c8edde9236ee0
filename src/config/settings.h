// Every setting the launcher reads, for the command line's help, the warning about a
// mistyped key, and the redaction of arguments in the log.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/properties.h"

namespace vxo::config {

struct Setting {
  std::string_view name;
  std::string_view type;
  std::string_view meaning;
};

// Every setting of app.properties and of the command line, in a fixed order.
std::span<const Setting> Settings();

// A key that names no setting, with the setting it most likely meant (if any is close).
struct UnknownKey {
  std::string key;
  std::optional<std::string> closest;
};
// The keys of `props` that name no setting, in the order of the properties.
std::vector<UnknownKey> UnknownKeys(const Properties& props);

// The text of --help: the usage, then every setting with its type, meaning and the
// value in effect without the command line (`compiledIn`).
std::string Usage(const Properties& compiledIn);

// The arguments as they may be logged: a value whose key speaks of a password, token
// or secret is replaced ("--AccountPassword=<redacted>").
std::vector<std::string> RedactArgs(std::span<const std::string> args);

}  // namespace vxo::config
