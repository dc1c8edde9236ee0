/*
 * Turns the text of an accounts file into a table looked up by exact name. Load reads the whole
 * file and hands it to Parse, which takes it line by line, splits each line into fields and gives
 * up at the first fault, so a caller gets either all accounts or an error. The fields are views
 * into the text and are copied into an Account before that text goes away.
 */
#include "accounts.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/fmt.h"

namespace vxo::devserver {
namespace {

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return out;
    const size_t end = std::min(line.find_first_of(" \t", at), line.size());
    out.push_back(line.substr(at, end - at));
    at = end;
  }
}

// At most 9 digits keep the value within an int (999999999). The digit check comes first because
// from_chars alone would accept "-5" or stop quietly after the digits of "12x".
Result<int> parseCode(std::string_view text) {
  int code = 0;
  const bool digits =
      !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digits || std::from_chars(text.data(), text.data() + text.size(), code).ec != std::errc()) {
    return Fail(Errorf("the code %q is not a number of up to 9 digits", text));
  }
  return code;
}

}  // namespace

const Account* Accounts::Find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &it->second;
}

Result<Accounts> Accounts::Parse(std::string_view text) {
  Accounts out;
  int number = 0;
  while (!text.empty()) {
    const size_t eol = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, eol);
    // A last line without a line end has eol == size, so the step is capped at what is left.
    text.remove_prefix(std::min(eol + 1, text.size()));
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::vector<std::string_view> f = fields(line);
    if (f.empty() || f[0].starts_with('#')) continue;
    if (f.size() < 2 || f.size() > 3) {
      return Fail(Errorf("accounts: line %d: expected \"name password [code]\", found %d fields", number, f.size()));
    }
    Account account{std::string(f[0]), std::string(f[1]), std::nullopt};
    if (f.size() == 3) {
      auto code = parseCode(f[2]);
      if (!code) return Fail(Errorf("accounts: line %d: %w", number, code.error()));
      account.code = *code;
    }
    // Checked by hand because emplace would silently keep the first entry.
    if (out.byName_.contains(account.name)) {
      return Fail(Errorf("accounts: line %d: the account %q is listed twice", number, account.name));
    }
    out.byName_.emplace(account.name, std::move(account));
  }
  return out;
}

Result<Accounts> Accounts::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(ErrnoError(Sprintf("accounts: reading %s", path), errno));
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) return Fail(ErrnoError(Sprintf("accounts: reading %s", path), errno));
  auto parsed = Parse(text.str());
  if (!parsed) return Fail(Errorf("%s: %w", path, parsed.error()));
  return parsed;
}

}  // namespace vxo::devserver
