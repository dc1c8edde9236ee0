// A local HTTPS server for side-by-side download benchmarks:
//   bench_download_server CA_FILE DIR
// Makes a throw-away CA and a certificate for 127.0.0.1, writes the CA's PEM to CA_FILE,
// serves DIR under "/files/" (a Range request gets 206 with its part), prints its port on
// one line and runs until stdin closes or SIGTERM. GET "/stats" answers, as plain text,
// the number of file body bytes sent so far. bench/download_vs_curl,
// bench/update_vs_peers and bench/resume_after_kill run it.
//
// It drives httplib itself rather than the tests' HttpsServer for one socket option:
// TCP_NODELAY. httplib leaves Nagle's algorithm on, so a small reply's body waits for the
// client's delayed ACK of the headers (about 40 ms on loopback), and an install of many
// small files would measure that wait instead of the client.
#include <fcntl.h>
#include <httplib.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/live_sockets.h"
#include "support/test_ca.h"

namespace {

constexpr size_t kPiece = 256 * 1024;  // body bytes handed to TLS per provider call

// Loads the certificate and its key into the server's context.
bool loadIdentity(SSL_CTX& ctx, const vxo::testing::CertKey& cert) {
  BIO* certBio = BIO_new_mem_buf(cert.certPem.data(), static_cast<int>(cert.certPem.size()));
  X509* leaf = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
  BIO_free(certBio);
  BIO* keyBio = BIO_new_mem_buf(cert.keyPem.data(), static_cast<int>(cert.keyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  BIO_free(keyBio);
  bool ok = leaf && key && SSL_CTX_use_certificate(&ctx, leaf) == 1 && SSL_CTX_use_PrivateKey(&ctx, key) == 1 &&
            SSL_CTX_check_private_key(&ctx) == 1 && SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION) == 1;
  X509_free(leaf);
  EVP_PKEY_free(key);
  return ok;
}

// File body bytes handed to the connections so far, for GET /stats.
std::atomic<uint64_t> sentBytes{0};

struct OpenFile {
  int fd = -1;
  std::vector<char> piece = std::vector<char>(kPiece);
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// GET /files/<path>: the file at dir + path (200; 206 with the part a Range header asks
// for, 416 for a range past its end), or 404 when there is none or the path climbs out
// of the folder.
void serveFile(const std::string& dir, const httplib::Request& req, httplib::Response& res) {
  const std::string rest = req.matches[1];
  const std::filesystem::path relative(rest);
  bool leaves = std::ranges::any_of(relative, [](const std::filesystem::path& part) { return part == ".."; });
  auto file = std::make_shared<OpenFile>();
  struct stat st {};
  if (!leaves) file->fd = ::open((dir + rest).c_str(), O_RDONLY | O_CLOEXEC);
  if (file->fd < 0 || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    res.status = 404;
    return;
  }
  const char* type = rest.ends_with(".json") ? "application/json" : "application/octet-stream";
  const size_t size = static_cast<size_t>(st.st_size);
  // httplib sends no Content-Length for an empty provider: send an empty body instead,
  // whole (an empty file has no part to ask for).
  if (size == 0) {
    const_cast<httplib::Request&>(req).ranges.clear();
    res.status = 200;
    return res.set_content("", type);
  }
  // httplib takes a range that starts past the end for a part of absurd length: such a
  // request gets 416 with the file's size.
  const bool unsatisfiable = std::ranges::any_of(req.ranges, [size](const httplib::Range& r) {
    return r.first >= 0 && static_cast<size_t>(r.first) >= size;
  });
  if (unsatisfiable) {
    const_cast<httplib::Request&>(req).ranges.clear();
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  // No status of our own: httplib answers 200, or 206 with the part a Range header asks
  // for (under a status set here it would send that part as if it were the whole file).
  res.set_content_provider(size, type, [file](size_t offset, size_t length, httplib::DataSink& sink) {
    ssize_t got = ::pread(file->fd, file->piece.data(), std::min(length, kPiece), static_cast<off_t>(offset));
    if (got <= 0 || !sink.write(file->piece.data(), static_cast<size_t>(got))) return false;
    sentBytes.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
    return true;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_download_server CA_FILE DIR\n");
    return 2;
  }
  // SIGTERM and SIGINT wait in the mask until the loop below takes them, so the server
  // object is destroyed normally; the threads it starts inherit the mask.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);

  vxo::testing::TestCA ca("VXOstrel Bench CA");
  // Absolute: WritePem creates the parent folder, which a bare file name lacks.
  vxo::testing::WritePem(std::filesystem::absolute(argv[1]).string(), ca.CertPem());
  const vxo::testing::CertKey cert = ca.Issue({"127.0.0.1"});
  std::string dir = argv[2];
  if (!dir.empty() && dir.back() != '/') dir += '/';

  vxo::testing::LiveSockets live;  // must outlive the server's connections
  httplib::SSLServer server([&](SSL_CTX& ctx) { return loadIdentity(ctx, cert) && live.Attach(ctx); });
  if (!server.is_valid()) {
    std::fprintf(stderr, "bench_download_server: bad certificate or key\n");
    return 1;
  }
  server.set_tcp_nodelay(true);
  server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  server.Get("/files/(.*)", [&dir](const httplib::Request& req, httplib::Response& res) { serveFile(dir, req, res); });
  server.Get("/stats", [](const httplib::Request& req, httplib::Response& res) {
    const_cast<httplib::Request&>(req).ranges.clear();
    res.set_content(std::to_string(sentBytes.load()) + "\n", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "bench_download_server: cannot bind\n");
    return 1;
  }
  std::thread listener([&server] { server.listen_after_bind(); });
  std::printf("%d\n", port);
  std::fflush(stdout);

  // Until stdin reaches its end (or fails) or a stop signal is pending.
  for (;;) {
    struct timespec tick = {0, 200'000'000};
    if (sigtimedwait(&stop, nullptr, &tick) >= 0) break;
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) > 0) {
      char buf[256];
      if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
    }
  }
  // stop() is ignored until the accept loop runs.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  live.ShutdownAll();  // idle keep-alive connections would hold a worker for seconds
  server.stop();
  listener.join();
  return 0;
}
