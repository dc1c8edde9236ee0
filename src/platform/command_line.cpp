#include "platform/command_line.h"

namespace vxo::platform {

std::string QuoteArgument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes are literal unless a quote follows: then each one needs a partner,
    // and the quote its own backslash.
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');  // before the closing quote
  return out + '"';
}

std::string JoinArguments(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) {
    if (!out.empty()) out += ' ';
    out += QuoteArgument(a);
  }
  return out;
}

// A path cannot hold a quote, and the first word of a command line is read without
// escapes, up to the closing quote.
std::string CommandLineOf(std::string_view program, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(program.size() + 2);
  out.append(1, '"').append(program).append(1, '"');
  if (!args.empty()) out.append(1, ' ').append(JoinArguments(args));
  return out;
}

}  // namespace vxo::platform
