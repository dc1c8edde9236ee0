/*
 * Writes a self-contained nginx configuration into a temporary folder, forks nginx on it and waits
 * until the port takes a connection. The constructor stores the certificate and key first, because
 * the configuration names those files, then calls start() until it succeeds or five attempts are
 * used. A failed start leaves its reason in error_ and pid_ not positive, so the destructor stops
 * a process only when one is running.
 */
#include "support/nginx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/ports.h"

namespace vxo::testing {
namespace {

bool accepts(int port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

}  // namespace

Nginx::Nginx(const std::string& root, const CertKey& cert) {
  WriteFile(dir_ / "cert.pem", cert.certPem);
  WriteFile(dir_ / "key.pem", cert.keyPem);
  // Another process may take the chosen port first; then try another.
  for (int attempt = 0; attempt < 5 && !start(root); ++attempt) {
  }
}

bool Nginx::start(const std::string& root) {
  // A new port for each attempt, written into a new configuration below.
  port_ = FreePort();
  const std::string& p = dir_.path();
  // In the foreground, nginx stays the forked child itself, so pid_ is the master that waitpid()
  // and the signals need.
  std::string conf = "daemon off;\nmaster_process on;\nworker_processes 1;\n";
  // Run as root (CI), the workers would otherwise drop to "nobody" and could not read
  // the test's private folders.
  if (::geteuid() == 0) conf += "user root;\n";
  conf += "pid " + p + "/nginx.pid;\nerror_log " + p + "/error.log info;\nevents { worker_connections 64; }\n";
  conf += "http {\n  access_log " + p + "/access.log;\n";
  // nginx creates these folders at start; without these lines it would use its built-in locations,
  // which the test's user may be unable to write.
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    conf += std::string("  ") + temp + "_temp_path " + p + "/" + temp + ";\n";
  }
  conf += "  types { application/json json; }\n  default_type application/octet-stream;\n";
  conf += "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + " ssl;\n";
  conf += "    ssl_certificate " + p + "/cert.pem;\n    ssl_certificate_key " + p + "/key.pem;\n";
  conf += "    root " + root + ";\n  }\n}\n";
  WriteFile(dir_ / "nginx.conf", conf);

  pid_ = ::fork();
  if (pid_ == 0) {
    ::execlp("nginx", "nginx", "-p", p.c_str(), "-c", (p + "/nginx.conf").c_str(), "-e", (p + "/error.log").c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid_ < 0) {
    error_ = "fork failed";
    return false;
  }
  for (int i = 0; i < 500; ++i) {  // up to 5 s
    int status = 0;
    // WNOHANG gives 0 while nginx runs. Once it has exited, this call reaps it, so pid_ is reset
    // and the destructor does not signal a stale pid.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "nginx is not installed"
                                                               : "nginx stopped at start: " + Log();
      return false;
    }
    if (accepts(port_)) {
      error_.clear();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  error_ = "nginx did not start listening: " + Log();
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return false;
}

Nginx::~Nginx() {
  if (pid_ > 0) {
    ::kill(pid_, SIGQUIT);  // graceful: the master stops its workers
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string Nginx::Log() const { return ReadFile(dir_ / "error.log"); }

}  // namespace vxo::testing
