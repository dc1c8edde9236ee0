// The development server's services on an HTTPS server: the sign-in token request at
// kLoginPath (when there are accounts) and the log upload at kUploadPath, with one
// console line per request, and the line that announces them at start.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "accounts.h"
#include "log_store.h"
#include "log_upload.h"
#include "login.h"
#include "options.h"
#include "support/https_server.h"

namespace vxo::devserver {

struct Services {
  std::shared_ptr<const Accounts> accounts;  // null: no sign-in service
  LoginSettings login;
  std::shared_ptr<LogStore> logs;
  size_t maxLogBytes = kMaxLogBytes;
};

// Receives one line per request; called from the server's threads.
using Note = std::function<void(const std::string& line)>;

void Mount(vxo::testing::HttpsServer& server, const Services& services, Note note);

// One line: the served folder and its address (the demo script reads the address from
// "serving <root> at <address>/ "), then each service's address.
std::string Banner(const Options& options, const vxo::testing::HttpsServer& server, const Services& services);

}  // namespace vxo::devserver
