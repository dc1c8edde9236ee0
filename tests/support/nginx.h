// A private nginx serving a folder over HTTPS on a free loopback port, for end-to-end
// tests against a real web server: started with its own configuration in a temporary
// folder, stopped at the end.
#pragma once

#include <sys/types.h>

#include <string>

#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace vxo::testing {

class Nginx {
 public:
  // Serves `root` at https://127.0.0.1:<port>/ with `cert`.
  Nginx(const std::string& root, const CertKey& cert);
  ~Nginx();
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  // Empty when the server is running; otherwise why it is not.
  const std::string& error() const { return error_; }
  std::string URL(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  // The server's error log, for failure messages.
  std::string Log() const;

 private:
  bool start(const std::string& root);

  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

}  // namespace vxo::testing
