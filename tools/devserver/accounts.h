// The sign-in accounts of the development server, read from a small text file: one
// account a line, "name password [code]", fields separated by blanks; blank lines and
// lines starting with "#" are skipped. An account with a code is refused with that code
// whatever the password (for example "banned201 - 201").
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vxo::devserver {

struct Account {
  std::string name;
  std::string password;
  // Set: every sign-in of this account is refused with this code.
  std::optional<int> code;
};

class Accounts {
 public:
  // The account of exactly this name, or nullptr.
  const Account* Find(std::string_view name) const;
  size_t size() const { return byName_.size(); }

  // Error texts name the line and the fault, never the line's text (it holds a password).
  [[nodiscard]] static Result<Accounts> Parse(std::string_view text);
  [[nodiscard]] static Result<Accounts> Load(const std::string& path);

 private:
  std::map<std::string, Account, std::less<>> byName_;
};

}  // namespace vxo::devserver
