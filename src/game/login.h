// Signing in: the player's account name and password exchanged at the operators' login
// service for the session values that the game takes on its command line.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace vxo::i18n {
class Bundle;
}
namespace vxo::netclient {
class Client;
}

namespace vxo::game {

// The session values of a successful sign-in.
struct LoginResult {
  std::string AuthProviderCode;  // the game's "account" argument
  std::string AuthnToken;        // its "password" argument
  std::string ServerIP;          // its "ip" argument
};

// The login service's error codes.
using APIErrorCode = int;

// The service answered and refused: "login rejected: code %d". Carried as the payload
// of the returned error (As<LoginError>).
struct LoginError {
  APIErrorCode Code = 0;
  int raw = 0;

  std::string Error() const;
  // The localised explanation of the code.
  std::string Message(const i18n::Bundle& texts, std::string_view lang) const;
  // `downloadLink` when the launcher is out of date (code 900), else "".
  std::string RedirectURL(std::string_view downloadLink) const;
};

// "game: the server is unavailable": nothing came back in time or the connection failed.
extern const vxo::Error kServerUnavailable;

// Posts the sign-in request to `url`. Plain HTTP only with `allowInsecureHTTP`;
// `timeout` <= 0: no deadline of its own. The password never reaches a log.
[[nodiscard]] Result<LoginResult> RequestLoginToken(const Context& ctx, netclient::Client& client,
                                                    std::string_view url, std::chrono::milliseconds timeout,
                                                    std::string_view username, bool allowInsecureHTTP,
                                                    std::string_view password, std::string_view launcherVersion);

// The localised text for any error RequestLoginToken returned.
std::string Message(const i18n::Bundle& texts, std::string_view lang, const vxo::Error& err);

}  // namespace vxo::game
