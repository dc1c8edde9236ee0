// The sign-in token service of the development server. It takes the launcher's request
// (a POST of one JSON object with the members "username", "password", "FP" and
// "updater_version", in this order) and answers {"ok": true, "result": {...}} with a
// fresh session, or {"ok": false, "error": "<code>", "message": ...} with the code the
// launcher shows its message for.
#pragma once

#include <string>
#include <string_view>

#include "accounts.h"
#include "answer.h"

namespace vxo::devserver {

inline constexpr std::string_view kLoginPath = "/login";

// Refusal codes of the service; any other code of an account is passed on as it is.
inline constexpr int kCodeUnspecified = 0;      // also a malformed request
inline constexpr int kCodeBadCredentials = 100;  // unknown account or wrong password
inline constexpr int kCodeOutdated = 900;        // the launcher is out of date

struct LoginSettings {
  // "serverIP" of a successful sign-in: where the game connects.
  std::string serverIP = "127.0.0.1";
  // "url" of a code 900 refusal: where a newer launcher can be downloaded.
  std::string downloadLink;
};

Answer AnswerLogin(const Accounts& accounts, const LoginSettings& settings, const Request& req);

}  // namespace vxo::devserver
