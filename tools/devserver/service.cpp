/*
 * Connects the request handlers to the server's paths. Each handler computes an Answer, passes its
 * note to the caller's callback and returns the reply.
 */
#include "service.h"

#include "base/fmt.h"

namespace vxo::devserver {

void Mount(vxo::testing::HttpsServer& server, const Services& services, Note note) {
  auto tell = [note = std::move(note)](Answer answer) {
    if (note) note(answer.note);
    return std::move(answer.reply);
  };
  if (services.accounts) {
    // The handlers hold copies of the settings, so later changes to `services` do not reach them;
    // the shared pointers keep the accounts and logs alive.
    server.Handle(std::string(kLoginPath), [services, tell](const Request& req) {
      return tell(AnswerLogin(*services.accounts, services.login, req));
    });
  }
  server.Handle(std::string(kUploadPath), [services, tell](const Request& req) {
    return tell(AnswerUpload(*services.logs, services.maxLogBytes, req));
  });
}

std::string Banner(const Options& options, const vxo::testing::HttpsServer& server, const Services& services) {
  std::string line = Sprintf("serving %s at %s (trust %s); ", options.root, server.URL("/"), options.caOut);
  if (services.accounts) {
    line += Sprintf("sign-in: %s (%d accounts from %s); ", server.URL(kLoginPath), services.accounts->size(),
                    options.accounts);
  } else {
    line += "sign-in: off (no --accounts); ";
  }
  // Unlike the accounts, the log store must be set.
  return line + Sprintf("log upload: %s (logs kept in %s)", server.URL(kUploadPath), services.logs->Dir());
}

}  // namespace vxo::devserver
