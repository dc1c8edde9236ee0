/*
 * Builds the JSON replies and reduces a Content-Type header to what handlers compare:
 * "Application/JSON; charset=utf-8" becomes "application/json", and a header with nothing before
 * the ";" becomes an empty string.
 */
#include "answer.h"

#include "base/ascii.h"

namespace vxo::devserver {

Reply JsonReply(int status, const nlohmann::ordered_json& body) {
  return Reply{.status = status, .body = body.dump() + "\n", .contentType = "application/json"};
}

std::string MediaType(const Request& req) {
  std::string type = req.Header("Content-Type");
  type = type.substr(0, type.find(';'));
  const size_t first = type.find_first_not_of(" \t");
  const size_t last = type.find_last_not_of(" \t");
  type = first == std::string::npos ? "" : type.substr(first, last - first + 1);
  return ascii::ToLower(type);
}

}  // namespace vxo::devserver
