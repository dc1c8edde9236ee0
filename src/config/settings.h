// Every setting the launcher reads, with the rule its value follows: for the command
// line's help and the README's table, the check of the command line (a mistyped key, a
// malformed value), and the redaction of arguments in the log.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/properties.h"
#include "config/values.h"

namespace vxo::config {

struct Setting {
  std::string_view name;
  std::string_view type;        // as people read it: "integer", "ms", "URL list (,)" ...
  ValueRule rule;               // what the accessors accept
  std::string_view def;         // the default, in words
  std::string_view meaning;
};

// Every setting of app.properties and of the command line, in a fixed order.
std::span<const Setting> Settings();
// The setting of that name (exact case), or null.
const Setting* FindSetting(std::string_view name);

// A command-line entry that the launcher would not read as given: a key that names no
// setting (with the setting it most likely meant, if one is close), or a value its
// setting's rule refuses.
struct ArgProblem {
  std::string key;
  std::string value;                   // "<redacted>" for a key that speaks of a secret
  std::optional<std::string> closest;  // an unknown key: the setting it probably meant
  std::string reason;                  // a malformed value: "is not a whole number from 1 to 1024"
  ValueKind kind = ValueKind::Text;    // a malformed value: the kind its setting takes

  bool Unknown() const { return reason.empty(); }
  // One sentence: `unknown setting "Launchpath" on the command line; did you mean
  // "LaunchPath"?` or `the value "abc" of --DownloadParallelism is not a whole number
  // from 1 to 1024`.
  std::string Message() const;
};
// The problems of the command-line entries `given`, in the order of the properties.
std::vector<ArgProblem> CheckArgs(const Properties& given);
// The command line `args` (without the program name) refused when any of its entries
// is unknown or malformed: the error names each one, a line each.
[[nodiscard]] Result<void> CheckCommandLine(std::span<const std::string> args);

// The text of --help: the usage, then every setting with its type, meaning, default and
// the value in effect without the command line (`compiledIn`).
std::string Usage(const Properties& compiledIn);
// The README's table of the settings, in Markdown, from the same list.
std::string MarkdownTable(const Properties& compiledIn);

// The arguments as they may be logged: a value whose key speaks of a password, token
// or secret is replaced ("--AccountPassword=<redacted>").
std::vector<std::string> RedactArgs(std::span<const std::string> args);

}  // namespace vxo::config
