/*
 * Turns one sign-in request into an Answer: the reply for the client and a line for the console.
 * The request is checked first, then the account, and a token is made only when both pass. Bad
 * requests and a failed random source get an HTTP error status with code 0, while a refused
 * account gets status 200 and its code in the body. Nothing is remembered between calls; the new
 * token is just sent back.
 */
#include "login.h"

#include <openssl/rand.h>

#include <array>
#include <vector>

#include "base/fmt.h"

namespace vxo::devserver {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::array<const char*, 4> kMembers = {"username", "password", "FP", "updater_version"};

struct Credentials {
  std::string username, password;
};

// The account name and password of a well-formed request; the error says what is wrong
// without repeating the body.
Result<Credentials> readRequest(const Request& req) {
  if (MediaType(req) != "application/json") {
    return Fail(Errorf("the request must be sent as application/json, not %q", req.Header("Content-Type")));
  }
  // With exceptions off, bad JSON comes back as a discarded value instead of a throw.
  const Json doc = Json::parse(req.body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Fail("the body must be one JSON object");
  std::vector<std::string> names;
  // ordered_json keeps the members as they stood in the body, so one comparison catches a missing,
  // extra or misplaced name.
  for (const auto& item : doc.items()) names.push_back(item.key());
  if (names != std::vector<std::string>(kMembers.begin(), kMembers.end())) {
    return Fail(Errorf("the members must be username, password, FP and updater_version in this order, not %v", names));
  }
  for (const char* name : kMembers) {
    // Reading a const object by an absent key is undefined, so this must follow the check of the
    // names.
    if (!doc[name].is_string()) return Fail(Errorf("the member %q must be a string", name));
  }
  return Credentials{doc["username"].get<std::string>(), doc["password"].get<std::string>()};
}

const char* describe(int code) {
  switch (code) {
    case 100:
    case 700: return "wrong account name or password";
    case 200:
    case 201:
    case 202: return "access to the account is restricted";
    case 300: return "the account is not activated";
    case 400: return "the server is under maintenance";
    case 500: return "the game servers are offline";
    case 900: return "the launcher is out of date";
    default: return "unspecified error";
  }
}

Reply refusal(int status, int code, const LoginSettings& settings) {
  Json body = {{"ok", false}, {"error", std::to_string(code)}, {"message", describe(code)}};
  if (code == kCodeOutdated) body["url"] = settings.downloadLink;
  return JsonReply(status, body);
}

Answer malformed(int status, const std::string& why) {
  Json body = {{"ok", false}, {"error", std::to_string(kCodeUnspecified)}, {"message", why}};
  return {JsonReply(status, body), Sprintf("sign-in request refused with status %d: %s", status, why)};
}

// A one-time session token: 32 random hexadecimal digits.
Result<std::string> newToken() {
  std::array<unsigned char, 16> bytes{};
  // Without this check a failure could hand out a predictable token of zeros.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return Fail("the random source failed");
  std::string out;
  // Two digits per byte keep the leading zero: 10 becomes 0a, so 16 bytes give 32 digits.
  for (unsigned char b : bytes) out += Sprintf("%02x", b);
  return out;
}

}  // namespace

Answer AnswerLogin(const Accounts& accounts, const LoginSettings& settings, const Request& req) {
  // 413 has to be tested before the catch-all below, which would answer 400.
  if (req.unreadable == 413) return malformed(413, "the request is too large");
  if (req.unreadable != 0) return malformed(400, "the request could not be read");
  if (req.method != "POST") {
    Answer answer = malformed(405, Sprintf("the sign-in takes a POST, not %s", req.method));
    answer.reply.headers.emplace_back("Allow", "POST");
    return answer;
  }
  auto creds = readRequest(req);
  if (!creds) return malformed(400, creds.error().Message());

  const std::string who = Sprintf("sign-in of %q", creds->username);
  const Account* account = accounts.Find(creds->username);
  // An account with a code skips the password test and is refused below with that code, whatever
  // the password.
  if (!account || (!account->code && account->password != creds->password)) {
    // The client gets code 100 in both cases; the exact reason goes only into the note.
    const char* why = account ? "wrong password" : "no such account";
    return {refusal(200, kCodeBadCredentials, settings),
            Sprintf("%s: %s, refused with code %d", who, why, kCodeBadCredentials)};
  }
  if (account->code) {
    return {refusal(200, *account->code, settings), Sprintf("%s: refused with code %d", who, *account->code)};
  }
  auto token = newToken();
  if (!token) return malformed(500, token.error().Message());
  Json result = {{"authProviderCode", account->name}, {"authnToken", *token}, {"serverIP", settings.serverIP}};
  return {JsonReply(200, Json{{"ok", true}, {"result", result}}), who + ": signed in"};
}

}  // namespace vxo::devserver
