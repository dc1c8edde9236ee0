#include "support/https_server.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "support/live_sockets.h"
#include "support/sockets.h"
#include "support/temp_dir.h"

namespace vxo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using ReplyPtr = std::shared_ptr<const HttpsServer::Reply>;

constexpr size_t kPiece = 256 * 1024;  // body bytes handed to TLS per provider call

// The current time in the IMF-fixdate form of HTTP ("Sun, 06 Nov 1994 08:49:37 GMT"),
// spelled out by hand so that the process locale cannot change it.
std::string HttpDate() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &now);
#else
  gmtime_r(&now, &tm);
#endif
  char out[40];
  std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Whether the client has closed its end (so a stalled reply can give up early).
bool PeerGone(int fd) {
  if (fd < 0) return false;
#ifdef _WIN32
  // No half-close event on Winsock: a readable socket whose next byte is the end.
  pollfd p{static_cast<Socket>(fd), POLLRDNORM, 0};
  if (PollSockets(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLHUP | POLLERR)) return true;
  char c;
  return ::recv(static_cast<Socket>(fd), &c, 1, MSG_PEEK) == 0;
#else
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
#endif
}

// Whether a request path climbs out of the folder it is served from.
bool LeavesFolder(const std::string& path) {
  const std::filesystem::path p(path);
  return std::ranges::any_of(p, [](const std::filesystem::path& part) { return part == ".."; });
}

// Loads the certificate (and any chain after it) and the key into the server's context.
bool LoadIdentity(SSL_CTX& ctx, const CertKey& cert) {
  BIO* certs = BIO_new_mem_buf(cert.certPem.data(), static_cast<int>(cert.certPem.size()));
  bool ok = false;
  if (X509* leaf = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr)) {
    ok = SSL_CTX_use_certificate(&ctx, leaf) == 1;
    X509_free(leaf);
    while (X509* extra = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr)) {
      ok = ok && SSL_CTX_add0_chain_cert(&ctx, extra) == 1;  // takes ownership
    }
    ERR_clear_error();  // the loop ends on "no start line"
  }
  BIO_free(certs);
  BIO* keyBio = BIO_new_mem_buf(cert.keyPem.data(), static_cast<int>(cert.keyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  BIO_free(keyBio);
  ok = ok && key && SSL_CTX_use_PrivateKey(&ctx, key) == 1 && SSL_CTX_check_private_key(&ctx) == 1;
  EVP_PKEY_free(key);
  return ok && SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION) == 1;
}

struct Record {
  std::string path, target, body;
  httplib::Headers headers;
};

// A range of a file, first and last byte included.
struct ByteRange {
  uint64_t first = 0, last = 0;
};

// The ranges of a Range header that start inside a file of `size` bytes: nullopt when the
// header is malformed (it is then ignored), empty when none is satisfiable.
std::optional<std::vector<ByteRange>> ParseRanges(std::string_view header, uint64_t size) {
  constexpr std::string_view unit = "bytes=";
  if (!header.starts_with(unit)) return std::nullopt;
  header.remove_prefix(unit.size());
  auto number = [](std::string_view digits) -> std::optional<uint64_t> {
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    uint64_t v = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v;
  };
  std::vector<ByteRange> out;
  while (true) {
    const size_t comma = header.find(',');
    std::string_view spec = header.substr(0, comma);
    while (spec.starts_with(' ')) spec.remove_prefix(1);
    while (spec.ends_with(' ')) spec.remove_suffix(1);
    const size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view a = spec.substr(0, dash), b = spec.substr(dash + 1);
    if (a.empty()) {  // the last n bytes
      auto n = number(b);
      if (!n) return std::nullopt;
      if (*n > 0 && size > 0) out.push_back({size - std::min(*n, size), size - 1});
    } else {
      auto first = number(a);
      auto last = b.empty() ? std::optional<uint64_t>(UINT64_MAX) : number(b);
      if (!first || !last || *last < *first) return std::nullopt;
      if (*first < size) out.push_back({*first, std::min(*last, size - 1)});
    }
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return out;
}

// Set while httplib routes a request to Impl::Handle, so that the error handler, which
// runs on the same thread, leaves the replies of routed requests alone.
thread_local bool tRouted = false;

// The request as a handler sees it; `unreadable` marks a body the server did not read.
HttpsServer::Request HandlerRequest(const httplib::Request& req, int unreadable) {
  HttpsServer::Request out{.method = req.method, .path = req.path};
  out.headers.assign(req.headers.begin(), req.headers.end());
  out.unreadable = unreadable;
  if (unreadable != 0) return out;
  out.body = req.body;
  for (const auto& [name, part] : req.files) {
    out.parts.push_back({part.name, part.filename, part.content_type, part.content});
  }
  return out;
}

}  // namespace

struct HttpsServer::Impl {
  struct Sequence {
    std::vector<ReplyPtr> replies;
    size_t next = 0;
  };

  LiveSockets live;  // first in, last out: it must outlive the server's connections
  std::unique_ptr<httplib::SSLServer> server;
  int port = 0;
  std::thread thread;

  mutable std::mutex mu;
  std::condition_variable wake;  // stalled replies wait on it; the destructor signals
  bool stopping = false;
  std::map<std::string, Sequence, std::less<>> scripts;
  std::map<std::string, std::shared_ptr<const Handler>, std::less<>> handlers;
  std::vector<std::pair<std::string, std::string>> dirs;  // prefix, folder
  bool ranges = true;  // the folders answer Range headers
  std::vector<Record> requests;
  std::atomic<long long> bodyBytes{0};  // streamed body bytes handed to the connections

  void Handle(const httplib::Request& req, httplib::Response& res);
  bool HandleUnreadable(const httplib::Request& req, httplib::Response& res);
  void Respond(const httplib::Request& req, httplib::Response& res, ReplyPtr reply);
  void RespondFile(const httplib::Request& req, const std::string& file, httplib::Response& res);
  bool Stall(int ms, int fd);
};

void HttpsServer::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
  tRouted = true;
  ReplyPtr reply;
  std::shared_ptr<const Handler> handler;
  std::string file;
  {
    std::lock_guard lock(mu);
    requests.push_back({req.path, req.target, req.body, req.headers});
    if (auto it = handlers.find(req.path); it != handlers.end()) {
      handler = it->second;
    } else if (auto it = scripts.find(req.path); it != scripts.end()) {
      Sequence& seq = it->second;
      reply = seq.replies[std::min(seq.next, seq.replies.size() - 1)];
      ++seq.next;
    } else {
      size_t best = 0;
      for (const auto& [prefix, dir] : dirs) {
        if (req.path.starts_with(prefix) && prefix.size() >= best) {
          best = prefix.size();
          file = dir + "/" + req.path.substr(prefix.size());
        }
      }
    }
  }
  if (handler) reply = std::make_shared<const Reply>((*handler)(HandlerRequest(req, 0)));
  if (reply) return Respond(req, res, std::move(reply));
  if (!file.empty() && !LeavesFolder(req.path) && std::filesystem::is_regular_file(U8Path(file))) {
    return RespondFile(req, file, res);
  }
  res.status = 404;
  res.set_header("Date", HttpDate());
  res.set_content("not found\n", "text/plain");
}

// httplib refused the request before routing it (a malformed form, a body over the
// limit): a handler of the path still answers, with a plain body.
bool HttpsServer::Impl::HandleUnreadable(const httplib::Request& req, httplib::Response& res) {
  if (tRouted) return false;
  std::shared_ptr<const Handler> handler;
  {
    std::lock_guard lock(mu);
    auto it = handlers.find(req.path);
    if (it == handlers.end()) return false;
    handler = it->second;
    requests.push_back({req.path, req.target, "", req.headers});
  }
  const Reply reply = (*handler)(HandlerRequest(req, res.status));
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  if (!res.has_header("Date") && !reply.noDate) res.set_header("Date", HttpDate());
  res.set_content(reply.body, reply.contentType);
  return true;
}

void HttpsServer::Impl::Respond(const httplib::Request& req, httplib::Response& res, ReplyPtr reply) {
  // A scripted reply goes out whole, as its script says, like a server without ranges
  // (the library would otherwise cut a Range request's part out of it under any status).
  const_cast<httplib::Request&>(req).ranges.clear();
  res.status = reply->status;
  bool hasDate = false;
  for (const auto& [name, value] : reply->headers) {
    res.set_header(name, value);
    hasDate = hasDate || SameName(name, "Date");
  }
  if (!hasDate && !reply->noDate) res.set_header("Date", HttpDate());
  if (reply->body.empty()) {
    if (!reply->contentType.empty()) res.set_header("Content-Type", reply->contentType);
    return;
  }
  // A content provider streams the body straight from the shared reply (no copy per
  // request) and leaves room to stall or cut between pieces.
  const size_t size = reply->body.size();
  size_t stallAt = std::string::npos;
  if (reply->stallAfterBytes >= 0) {
    stallAt = std::min(size, static_cast<size_t>(reply->stallAfterBytes));
  } else if (reply->stallAfterHeadersMs > 0) {
    stallAt = 0;
  }
  const int fd = req.ssl ? SSL_get_fd(req.ssl) : -1;
  res.set_content_provider(
      size, reply->contentType,
      [this, reply, stallAt, fd, stalled = false](size_t offset, size_t length, httplib::DataSink& sink) mutable {
        if (!stalled && offset == stallAt) {
          stalled = true;
          if (reply->closeEarly) return false;  // httplib drops the connection
          if (!Stall(reply->stallAfterHeadersMs, fd)) return false;
        }
        size_t n = std::min(length, kPiece);
        if (!stalled && stallAt > offset && stallAt - offset < n) n = stallAt - offset;
        if (!sink.write(reply->body.data() + offset, n)) return false;
        bodyBytes.fetch_add(static_cast<long long>(n));
        return true;
      });
}

void HttpsServer::Impl::RespondFile(const httplib::Request& req, const std::string& file, httplib::Response& res) {
  // The body as pieces: text of our own (a multipart answer's part headers) or a range
  // of the file.
  struct Segment {
    std::string text;
    uint64_t offset = 0, length = 0;  // of the file, when `text` is empty
  };
  struct Source {
    std::ifstream in;
    std::vector<Segment> segments;
    std::vector<char> piece = std::vector<char>(kPiece);
  };
  // The library's own range handling is off (it cannot refuse a range past the end):
  // ranges are answered here, or ignored.
  const std::string rangeHeader = req.get_header_value("Range");
  const_cast<httplib::Request&>(req).ranges.clear();
  bool serveRanges = false;
  {
    std::lock_guard lock(mu);
    serveRanges = ranges;
  }
  res.set_header("Date", HttpDate());
  if (serveRanges) res.set_header("Accept-Ranges", "bytes");
  const uint64_t size = std::filesystem::file_size(U8Path(file));
  const char* type = file.ends_with(".json") ? "application/json" : "application/octet-stream";
  std::vector<Segment> segments;
  std::string contentType = type;
  res.status = 200;
  std::optional<std::vector<ByteRange>> asked;
  if (serveRanges && !rangeHeader.empty()) asked = ParseRanges(rangeHeader, size);
  auto contentRange = [size](const ByteRange& r) {
    return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + std::to_string(size);
  };
  if (asked && asked->empty()) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return res.set_content("", "text/plain");
  } else if (asked && asked->size() == 1) {
    res.status = 206;
    res.set_header("Content-Range", contentRange(asked->front()));
    segments.push_back({"", asked->front().first, asked->front().last - asked->front().first + 1});
  } else if (asked) {
    res.status = 206;
    const std::string boundary = "vxo-byteranges-3d9f2c";
    contentType = "multipart/byteranges; boundary=" + boundary;
    for (const ByteRange& r : *asked) {
      segments.push_back({"--" + boundary + "\r\nContent-Type: " + type + "\r\nContent-Range: " + contentRange(r) +
                          "\r\n\r\n"});
      segments.push_back({"", r.first, r.last - r.first + 1});
      segments.push_back({"\r\n"});
    }
    segments.push_back({"--" + boundary + "--\r\n"});
  } else {
    segments.push_back({"", 0, size});
  }
  uint64_t total = 0;
  for (const Segment& seg : segments) total += seg.text.empty() ? seg.length : seg.text.size();
  // httplib sends no Content-Length for an empty provider: send an empty body instead.
  if (total == 0) return res.set_content("", type);
  auto src = std::make_shared<Source>(Source{std::ifstream(U8Path(file), std::ios::binary), std::move(segments)});
  res.set_content_provider(
      static_cast<size_t>(total), contentType, [this, src](size_t offset, size_t length, httplib::DataSink& sink) {
        // The segment holding `offset`, and how far into it.
        uint64_t at = offset;
        const Segment* seg = nullptr;
        for (const Segment& s : src->segments) {
          const uint64_t n = s.text.empty() ? s.length : s.text.size();
          if (at < n) {
            seg = &s;
            break;
          }
          at -= n;
        }
        if (!seg) return false;
        size_t n = 0;
        if (!seg->text.empty()) {
          n = std::min(length, seg->text.size() - static_cast<size_t>(at));
          if (!sink.write(seg->text.data() + at, n)) return false;
        } else {
          n = static_cast<size_t>(std::min<uint64_t>({length, kPiece, seg->length - at}));
          src->in.seekg(static_cast<std::streamoff>(seg->offset + at));
          src->in.read(src->piece.data(), static_cast<std::streamsize>(n));
          if (src->in.gcount() != static_cast<std::streamsize>(n) || !sink.write(src->piece.data(), n)) return false;
        }
        bodyBytes.fetch_add(static_cast<long long>(n));
        return true;
      });
}

// Waits `ms` (or, when 0, without limit); false when the server stops or the client
// leaves first.
bool HttpsServer::Impl::Stall(int ms, int fd) {
  const auto deadline = ms > 0 ? Clock::now() + std::chrono::milliseconds(ms) : Clock::time_point::max();
  std::unique_lock lock(mu);
  while (!stopping) {
    const auto now = Clock::now();
    if (now >= deadline) return true;
    if (PeerGone(fd)) return false;
    wake.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(20)));
  }
  return false;
}

HttpsServer::HttpsServer(const CertKey& cert, size_t bodyLimit, int port) : impl_(std::make_unique<Impl>()) {
#ifndef _WIN32
  // A client that hangs up mid-body must not kill the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
#endif
  impl_->server = std::make_unique<httplib::SSLServer>([&](SSL_CTX& ctx) {
    return LoadIdentity(ctx, cert) && impl_->live.Attach(ctx);
  });
  httplib::SSLServer& server = *impl_->server;
  if (!server.is_valid()) throw std::runtime_error("https server: bad certificate or key");
  server.new_task_queue = [] { return new httplib::ThreadPool(16); };
#ifdef _WIN32
  // Winsock's shutdown does not wake the library's wait on an idle kept connection, so
  // stopping would wait out its keep-alive time (5 s): kept short here.
  server.set_keep_alive_timeout(1);
#endif
  server.set_tcp_nodelay(true);  // small replies must not wait for the client's delayed ACK
  server.set_payload_max_length(bodyLimit);
  using httplib::Server;
  server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    tRouted = false;
    return Server::HandlerResponse::Unhandled;
  });
  server.set_error_handler(Server::HandlerWithResponse(
      [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        return impl->HandleUnreadable(req, res) ? Server::HandlerResponse::Handled : Server::HandlerResponse::Unhandled;
      }));
  auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
    impl->Handle(req, res);
  };
  server.Get(".*", handler).Post(".*", handler).Put(".*", handler);
  server.Patch(".*", handler).Delete(".*", handler).Options(".*", handler);
  if (port == 0) {
    impl_->port = server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("https server: cannot bind");
  } else {
    // Without SO_REUSEPORT (the library's default), so that a port in use is refused
    // instead of shared with whatever listens there.
    server.set_socket_options([](socket_t sock) {
      int yes = 1;
#ifdef _WIN32
      // Winsock's SO_REUSEADDR would let the port be taken from whoever holds it.
      ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    });
    if (!server.bind_to_port("127.0.0.1", port)) {
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + " (is the port in use?)");
    }
    impl_->port = port;
  }
  impl_->thread = std::thread([&server] { server.listen_after_bind(); });
  // stop() is ignored until the accept loop runs, so the destructor needs it running.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsServer::~HttpsServer() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  impl_->live.ShutdownAll();  // idle keep-alive connections would hold a worker for seconds
  impl_->server->stop();
  impl_->thread.join();
}

int HttpsServer::port() const { return impl_->port; }

std::string HttpsServer::URL(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

void HttpsServer::Script(std::string path, std::vector<Reply> replies) {
  if (replies.empty()) throw std::invalid_argument("https server: a script needs a reply");
  Impl::Sequence seq;
  for (Reply& reply : replies) seq.replies.push_back(std::make_shared<const Reply>(std::move(reply)));
  std::lock_guard lock(impl_->mu);
  impl_->handlers.erase(path);
  impl_->scripts[std::move(path)] = std::move(seq);
}

void HttpsServer::Serve(std::string path, Reply reply) {
  std::vector<Reply> one;
  one.push_back(std::move(reply));
  Script(std::move(path), std::move(one));
}

void HttpsServer::Handle(std::string path, Handler handler) {
  auto shared = std::make_shared<const Handler>(std::move(handler));
  std::lock_guard lock(impl_->mu);
  impl_->scripts.erase(path);
  impl_->handlers[std::move(path)] = std::move(shared);
}

void HttpsServer::ServeRanges(bool on) {
  std::lock_guard lock(impl_->mu);
  impl_->ranges = on;
}

void HttpsServer::ServeDir(std::string prefix, std::string dir) {
  std::lock_guard lock(impl_->mu);
  impl_->dirs.emplace_back(std::move(prefix), std::move(dir));
}

int HttpsServer::Hits(std::string_view path) const {
  std::lock_guard lock(impl_->mu);
  return static_cast<int>(std::ranges::count(impl_->requests, path, &Record::path));
}

std::vector<std::string> HttpsServer::Paths() const {
  std::lock_guard lock(impl_->mu);
  std::vector<std::string> out;
  for (const Record& r : impl_->requests) out.push_back(r.target);
  return out;
}

std::string HttpsServer::LastHeader(std::string_view path, std::string_view name) const {
  std::lock_guard lock(impl_->mu);
  for (auto it = impl_->requests.rbegin(); it != impl_->requests.rend(); ++it) {
    if (it->path != path) continue;
    auto found = it->headers.find(std::string(name));  // httplib::Headers ignores case
    return found == it->headers.end() ? "" : found->second;
  }
  return "";
}

std::string HttpsServer::LastBody(std::string_view path) const {
  std::lock_guard lock(impl_->mu);
  for (auto it = impl_->requests.rbegin(); it != impl_->requests.rend(); ++it) {
    if (it->path == path) return it->body;
  }
  return "";
}

long long HttpsServer::BodyBytesSent() const { return impl_->bodyBytes.load(); }

std::string GzipOfZeros(size_t n) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: cannot start");
  }
  static const std::vector<unsigned char> zeros(1 << 20);
  std::string out;
  std::vector<unsigned char> piece(1 << 16);
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    const size_t take = std::min(n, zeros.size());
    z.next_in = const_cast<unsigned char*>(zeros.data());
    z.avail_in = static_cast<uInt>(take);
    n -= take;
    const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = piece.data();
      z.avail_out = static_cast<uInt>(piece.size());
      rc = deflate(&z, flush);
      out.append(reinterpret_cast<const char*>(piece.data()), piece.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }
  deflateEnd(&z);
  return out;
}

std::string HttpsServer::Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return "";
}

}  // namespace vxo::testing
