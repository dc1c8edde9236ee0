#include "game/login.h"

#include <charconv>

#include "base/ascii.h"
#include "base/fmt.h"
#include "game/fingerprint.h"
#include "i18n/i18n.h"
#include "jsonutil/jsonutil.h"
#include "netclient/netclient.h"

namespace vxo::game {

const vxo::Error kServerUnavailable("game: the server is unavailable");

std::string LoginError::Error() const { return Sprintf("login rejected: code %d", Code); }

std::string LoginError::Message(const i18n::Bundle& texts, std::string_view lang) const {
  // Several codes share a text: 100 and 700 both mean invalid credentials. The banned text also
  // receives the code itself, so 200, 201 and 202 stay distinguishable.
  switch (Code) {
    case 100:
    case 700: return texts.T(lang, "error.invalidCredentials");
    case 200:
    case 201:
    case 202: return texts.T(lang, "error.banned", Code);
    case 300: return texts.T(lang, "error.notActivated");
    case 400: return texts.T(lang, "error.maintenance");
    case 500: return texts.T(lang, "error.serversOffline");
    case 900: return texts.T(lang, "error.updaterOutdated");
    default: return texts.T(lang, "error.unspecified");
  }
}

std::string LoginError::RedirectURL(std::string_view downloadLink) const {
  return Code == 900 ? std::string(downloadLink) : std::string();
}

namespace {

// The most reply bytes read (after content decoding): a real reply is a few hundred.
constexpr int64_t kMaxReplyBytes = 64 << 10;

// A failure without a response, still recognisable as the unavailable service.
vxo::Error classifyNetworkError(const vxo::Error& err) { return Errorf("%w: %v", kServerUnavailable, err); }

// "error" as a decimal integer; anything else is 0.
int parseCode(std::string_view text) {
  int code = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
  // The whole text must be a number that fits an int: "201" gives 201, while "E42", "12x", an
  // empty string and an overflowing value give 0.
  return ec == std::errc() && end == text.data() + text.size() ? code : 0;
}

}  // namespace

Result<LoginResult> RequestLoginToken(const Context& ctx, netclient::Client& client, std::string_view url,
                                      std::chrono::milliseconds timeout, std::string_view username,
                                      bool allowInsecureHTTP, std::string_view password,
                                      std::string_view launcherVersion) {
  std::string scheme = ascii::ToLower(url.substr(0, 8));
  bool secure = scheme.starts_with("https://");
  if (!secure && !scheme.starts_with("http://")) return Fail(Errorf("game: %q is not an http(s) URL", url));
  if (!secure && !allowInsecureHTTP) {
    return Fail(Errorf("game: %q is plain HTTP; set LoginTokenAllowInsecureHTTP to allow this (see app.properties)", url));
  }

  nlohmann::ordered_json request = {{"username", username},
                                    {"password", password},
                                    {"FP", Fingerprint()},
                                    {"updater_version", launcherVersion}};
  std::string body;
  try {
    body = request.dump();
  } catch (const nlohmann::json::exception& e) {  // text that is not UTF-8
    return Fail(Errorf("json: %s", e.what()));
  }

  Context c = ctx;
  std::function<void()> release;
  if (timeout.count() > 0) std::tie(c, release) = Context::WithTimeout(ctx, timeout);
  auto response = secure ? client.PostJSON(c, url, body, kMaxReplyBytes)
                         : client.PostJSONInsecure(c, url, body, kMaxReplyBytes);
  if (release) release();
  if (!response) {
    // An answer too long to be one: unreadable, like any other that cannot be decoded.
    if (const auto* big = As<netclient::ReplyTooLarge>(response.error())) {
      if (big->status != 200) return Fail(netclient::StatusError(big->status, url));
      return Fail(Errorf("game: reading the server's response: %w", response.error()));
    }
    return Fail(classifyNetworkError(response.error()));
  }

  auto doc = jsonutil::ParseFirst(response->body);
  vxo::Result<void> decoded = doc ? jsonutil::ExpectObject(*doc, "tokenResponse") : vxo::Result<void>(Fail(doc.error()));
  bool ok = false;
  std::string code;
  LoginResult result;
  if (decoded) decoded = jsonutil::ReadBool(*doc, "ok", ok, "tokenResponse");
  if (decoded) decoded = jsonutil::ReadString(*doc, "error", code, "tokenResponse");
  if (decoded) {
    if (const jsonutil::Json* r = jsonutil::Member(*doc, "result")) {
      decoded = jsonutil::ExpectObject(*r, "tokenResponse.result");
      for (auto [key, field] : {std::pair{"authProviderCode", &result.AuthProviderCode},
                                {"authnToken", &result.AuthnToken}, {"serverIP", &result.ServerIP}}) {
        if (decoded) decoded = jsonutil::ReadString(*r, key, *field, "tokenResponse.result");
      }
    }
  }
  if (!decoded) {
    if (response->status == 200) return Fail(Errorf("game: reading the server's response: %w", decoded.error()));
    return Fail(netclient::StatusError(response->status, url));
  }
  if (ok) return result;
  int n = parseCode(code);
  LoginError err{n, n};
  return Fail(vxo::Error::WithPayload(err.Error(), err));
}

std::string Message(const i18n::Bundle& texts, std::string_view lang, const vxo::Error& err) {
  if (const LoginError* le = As<LoginError>(err)) return le->Message(texts, lang);
  if (Is(err, kServerUnavailable)) return texts.T(lang, "error.serverUnavailable");
  // Reached, for example, by a rejected URL or an unreadable reply.
  return texts.T(lang, "error.unhandled");
}

}  // namespace vxo::game
