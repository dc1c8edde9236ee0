// What the development server's handlers give back: the reply and one line for the
// operator's console, plus the small request helpers they share.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "support/https_server.h"

namespace vxo::devserver {

using Request = vxo::testing::HttpsServer::Request;
using Reply = vxo::testing::HttpsServer::Reply;

struct Answer {
  Reply reply;
  // What happened, for the console; never holds a password.
  std::string note;
};

// A JSON reply with this status.
Reply JsonReply(int status, const nlohmann::ordered_json& body);

// The request's media type in lower case, without parameters ("multipart/form-data").
std::string MediaType(const Request& req);

}  // namespace vxo::devserver
