#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <mutex>

#include "assets/fs.h"
#include "base/ascii.h"
#include "base/fmt.h"
#include "manifest/manifest.h"
#include "manifest/sign.h"
#include "netclient/httpdate.h"
#include "netclient/netclient.h"
#include "netclient/verify.h"
#include "platform/desktop_proxy.h"

namespace vxo::netclient {

// perform returns this very error, not wrapped, so that it can be recognised with SameAs.
const Error kStalled("the connection stopped sending data");

// Gives 0 for an error that carries no HTTPError, such as a failed connection, so 0 means that no
// status is known.
int StatusCodeOf(const Error& err) {
  const HTTPError* h = As<HTTPError>(err);
  return h ? h->StatusCode : 0;
}

std::optional<std::chrono::milliseconds> RetryAfterOf(const Error& err) {
  const HTTPError* h = As<HTTPError>(err);
  return h ? h->RetryAfter : std::nullopt;
}

Error StatusError(int status, std::string_view url, std::optional<std::chrono::milliseconds> retryAfter) {
  return Error::WithPayload(Sprintf("unexpected status %d for %s", status, url),
                            HTTPError{status, std::string(url), retryAfter});
}

// The stored names were put in lower case by onHeader, so lowering the wanted name is enough to
// ignore case. When a header is repeated, the first one is returned.
std::optional<std::string> Response::HeaderValue(std::string_view name) const {
  const std::string lower = ascii::ToLower(name);
  for (const Header& h : headers) {
    if (h.name == lower) return h.value;
  }
  return std::nullopt;
}

// One connection, TLS-session and DNS cache for every request of the process. Before
// 8.10, libcurl handed one OpenSSL session object to transfers on several threads at
// once, which OpenSSL does not allow (a data race that can free memory in use); with such
// a libcurl, TLS sessions are not shared and a new connection makes a full handshake.
constexpr unsigned kCurlSharesSessionsSafely = 0x080a00;

// Owns the curl share handle and one mutex for each kind of shared data. curl calls the lock
// functions from whichever threads run transfers, with this object as user data, so it must stay
// at one address and outlive the transfers.
struct Client::Shared {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];

  Shared() {
    static std::once_flag global;
    // The global setup has to come before other curl calls and is not repeated when a second
    // Client is made.
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    if (curl_version_info(CURLVERSION_NOW)->version_num >= kCurlSharesSessionsSafely) {
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    // The access kind is ignored, so readers lock each other out as well. The plus sign turns the
    // lambda into a plain function pointer, which a variadic function such as curl_share_setopt
    // needs.
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* self) {
      static_cast<Shared*>(self)->locks[data].lock();
    });
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* self) {
      static_cast<Shared*>(self)->locks[data].unlock();
    });
  }
  // curl refuses to free a share that an easy handle still uses, so requests must have ended
  // before the Client is destroyed.
  ~Shared() { curl_share_cleanup(share); }
};

struct Client::Request {
  const char* method = "Get";  // as error texts name it
  std::string url;
  std::string contentType;
  std::string_view body;
  bool post = false;
  bool allowHTTP = false;
  bool non200IsError = false;
  bool noteTime = false;
  const BodySink* sink = nullptr;  // else the body is collected
  int64_t maxBytes = -1;           // >= 0: the most bytes of a collected body
  const StreamOptions* stream = nullptr;  // a streamed GET's options
};

namespace {

using Clock = std::chrono::steady_clock;

// What the callbacks of one transfer see.
struct Transfer {
  CURL* easy = nullptr;
  Client::Request* req = nullptr;
  Verifier* verifier = nullptr;
  Response response;
  bool final = false;  // the final response's headers are complete
  Clock::time_point lastActivity;
  // Counts body bytes after curl has undone any gzip coding, so the maxBytes limit applies to the
  // decoded size.
  int64_t received = 0;
  std::optional<Error> tlsError, sinkError;
  bool abortedForStatus = false;
  std::atomic<int64_t>* serverTime = nullptr;  // set from the Date of each final answer

  // A missing or unreadable Date leaves the time noted before in place.
  void noteTime(const Response& r) const {
    if (auto date = r.HeaderValue("date")) {
      if (auto ns = ParseHTTPDate(*date)) serverTime->store(*ns);
    }
  }
};

std::string statusText(int code, std::string_view reason) {
  if (!reason.empty()) return Sprintf("%d %s", code, Excerpt(reason));  // the server's own words
  switch (code) {
    case 200: return "200 OK";
    case 206: return "206 Partial Content";
    case 301: return "301 Moved Permanently";
    case 302: return "302 Found";
    case 304: return "304 Not Modified";
    case 400: return "400 Bad Request";
    case 401: return "401 Unauthorized";
    case 403: return "403 Forbidden";
    case 404: return "404 Not Found";
    case 429: return "429 Too Many Requests";
    case 500: return "500 Internal Server Error";
    case 502: return "502 Bad Gateway";
    case 503: return "503 Service Unavailable";
    default: return std::to_string(code);
  }
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {  // a new response (interim, redirect or final)
    // Only the last answer counts: what came before is forgotten. (The proxy's answer to
    // CONNECT never gets here: see CURLOPT_SUPPRESS_CONNECT_HEADERS.)
    t->response = Response{};
    t->final = false;
    size_t sp = line.find(' ');
    std::string_view rest = sp == std::string_view::npos ? "" : line.substr(sp + 1);
    t->response.status = std::atoi(std::string(rest.substr(0, 3)).c_str());
    std::string_view reason = rest.size() > 4 ? rest.substr(4) : "";
    t->response.statusText = statusText(t->response.status, reason);
    return size * n;
  }
  if (!line.empty()) {
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      Header h;
      h.name = ascii::ToLower(line.substr(0, colon));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      h.value = std::string(value);
      t->response.headers.push_back(std::move(h));
    }
    return size * n;
  }
  // End of one header block: the final one unless interim or a redirect to follow.
  int s = t->response.status;
  bool redirect = s >= 300 && s < 400 && t->response.HeaderValue("location");
  if (s < 200 || redirect) return size * n;
  t->final = true;
  t->lastActivity = Clock::now();
  if (t->req->noteTime) t->noteTime(t->response);
  const Client::StreamOptions* o = t->req->stream;
  const bool taken = s == 200 || (s == 206 && o && (o->rangeFrom > 0 || !o->ranges.empty()));
  if (t->req->non200IsError && !taken) {
    t->abortedForStatus = true;
    return 0;  // stop here: the body is not wanted
  }
  if (o && o->onHeaders) {
    if (auto r = o->onHeaders(t->response); !r) {
      t->sinkError = r.error();
      return 0;
    }
  }
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view chunk(data, size * n);
  t->lastActivity = Clock::now();
  t->received += static_cast<int64_t>(chunk.size());
  const int64_t maxBytes = t->req->stream ? t->req->stream->maxBytes : -1;
  if (maxBytes >= 0 && t->received > maxBytes) {
    t->sinkError = Errorf("%s: the server sent more than the expected %d bytes", t->req->url, maxBytes);
    return 0;
  }
  if (t->req->sink) {
    if (auto r = (*t->req->sink)(chunk); !r) {
      t->sinkError = r.error();
      return 0;
    }
    // Time spent in the sink (a download rate limit waits there) is not the server's
    // silence.
    t->lastActivity = Clock::now();
  } else {
    // `received` counts decoded bytes (curl inflates before this call), so a small
    // compressed body that inflates without end stops here too.
    if (t->req->maxBytes >= 0 && t->received > t->req->maxBytes) {
      t->sinkError = Error::WithPayload(Sprintf("%s %q: the reply is too large (more than %d bytes)", t->req->method,
                                                t->req->url, t->req->maxBytes),
                                        ReplyTooLarge{t->response.status, t->req->maxBytes});
      return 0;
    }
    t->response.body.append(chunk);
  }
  return size * n;
}

// OpenSSL calls this in place of its own chain check; 1 accepts the certificate and 0 ends the
// handshake.
int onCertificate(X509_STORE_CTX* store, void* user) {
  auto* t = static_cast<Transfer*>(user);
  char* effective = nullptr;
  // The effective URL follows redirects, so the certificate is checked against the host now being
  // contacted and not the one first asked for.
  curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective);
  auto parts = SplitURL(effective ? effective : t->req->url);
  std::string host = parts ? parts->host : std::string();
  auto verdict = t->verifier->Verify(X509_STORE_CTX_get0_cert(store),
                                     reinterpret_cast<STACK_OF_X509*>(X509_STORE_CTX_get0_untrusted(store)), host);
  if (verdict) return 1;
  // Kept so that perform can give the verifier's reason, which curl's error code does not carry.
  t->tlsError = verdict.error();
  X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

// What a failed transfer's code says about the network, for the player's words.
NetworkError::Kind kindOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return NetworkError::Kind::Unreachable;
    case CURLE_OPERATION_TIMEDOUT: return NetworkError::Kind::NoAnswer;
    case CURLE_PEER_FAILED_VERIFICATION: return NetworkError::Kind::Certificate;
    default: return NetworkError::Kind::Other;
  }
}

CURLcode onSSLContext(CURL*, void* sslctx, void* user) {
  // curl's own verification is off; this check replaces it on every connection.
  auto* ctx = static_cast<SSL_CTX*>(sslctx);
  // Without SSL_VERIFY_PEER a client handshake would go on even when the callback rejects the
  // certificate.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx, onCertificate, user);
  return CURLE_OK;
}

// How long a busy server (503, 429) asked to be left alone, when it said so readably.
std::optional<std::chrono::milliseconds> busyFor(const Response& r) {
  if (r.status != 503 && r.status != 429) return std::nullopt;
  auto value = r.HeaderValue("retry-after");
  if (!value) return std::nullopt;
  std::optional<int64_t> date;
  if (auto d = r.HeaderValue("date")) date = ParseHTTPDate(*d);
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  return RetryAfterWait(*value, date, now);
}

}  // namespace

std::unique_ptr<Client> Client::New(Settings s) {
  std::unique_ptr<Client> c(new Client());
  c->userAgent_ = std::move(s.userAgent);
  c->log_ = s.log;
  c->timing_ = std::move(s.timing);
  c->onRetry_ = std::move(s.onRetry);
  c->spread_ = std::make_unique<Spread>(s.retryRandom ? std::move(s.retryRandom) : SystemUniform());
  c->retryWait_ = std::move(s.retryWait);
  c->parallelism_ = s.downloadParallelism < 1 ? 6 : s.downloadParallelism;

  std::string bundle;
  if (s.bundlePem) {
    bundle = *s.bundlePem;
  } else if (auto pem = assets::Embedded().ReadFile("cacert.pem")) {
    bundle = std::string(*pem);
  } else {
    c->log_.Warn("no bundled certificate authorities are available", "error", pem.error());
  }

  if (s.signingPublicKey) {
    c->signingKey_ = *s.signingPublicKey;
  } else if (auto key = manifest::DefaultPublicKey()) {
    c->signingKey_ = *key;
  } else {
    c->log_.Error("the embedded manifest signing key is invalid; every manifest and file list will fail to verify",
                  "error", key.error());
  }
  c->verifier_ = std::make_unique<Verifier>(bundle, s.insecureFallback, c->log_);

  if (s.systemProxy) {
    c->proxy_ = std::move(*s.systemProxy);
  } else if (auto proxy = ReadSystemProxy()) {
    c->proxy_ = std::move(*proxy);
  } else {
    c->log_.Info("could not read the Windows proxy configuration; using the environment only", "error",
                 proxy.error());
  }
  if (c->proxy_.Configured()) {
    c->log_.Info("using the proxy Windows is configured with", "proxy", c->proxy_.Describe());
  } else if (c->proxy_.UsesScript()) {
    ProxyScriptResolver resolve;
    if (s.proxyScript) {
      resolve = std::move(*s.proxyScript);
    } else if (platform::kSystemResolvesProxyScripts) {
      resolve = [script = c->proxy_.AutoConfigURL, detect = c->proxy_.AutoDetect](std::string_view url) {
        return platform::ResolveProxyScript(url, script, detect);
      };
    }
    if (resolve) {
      // The system runs the script (the launcher never does); when it cannot, the
      // connections are direct, as below, and that is logged then.
      c->log_.Info("Windows resolves its proxy through a script (PAC/WPAD); the system is asked which proxy it names",
                   "config", c->proxy_.Describe());
      c->scripts_ = std::make_unique<ScriptProxy>(std::move(resolve), c->proxy_.Describe(), c->log_);
    } else {
      c->log_.Info("Windows resolves its proxy through a script (PAC/WPAD), which this launcher does not evaluate; "
                   "connections are made directly",
                   "config", c->proxy_.Describe());
    }
  }
  c->shared_ = std::make_unique<Shared>();
  return c;
}

// Defined here, where Shared is a complete type, as the unique_ptr that holds it needs for
// deleting it.
Client::~Client() = default;

std::chrono::milliseconds Client::RetryWait(std::optional<std::chrono::milliseconds> asked,
                                            std::chrono::milliseconds pause) const {
  return spread_->After(asked, pause);
}

std::optional<Error> Client::WaitToRetry(const Context& ctx, std::chrono::milliseconds d) const {
  if (retryWait_) return retryWait_(ctx, d);
  return ctx.Wait(d);
}

Result<Response> Client::perform(const Context& ctx, Request& req) {
  bool resend = false;
  auto r = performOnce(ctx, req, false, resend);
  if (r || !resend) return r;
  // A kept connection that the server (or a box on the way) had closed while it was idle:
  // not the server's answer, so the request goes out again at once, on a new connection.
  log_.Info("a kept connection had been closed by the server; sending the request again on a new one", "url",
            req.url, "error", r.error());
  return performOnce(ctx, req, true, resend);
}

Result<Response> Client::performOnce(const Context& ctx, Request& req, bool fresh, bool& resend) {
  resend = false;
  if (auto err = ctx.Err()) return Fail(Errorf("%s %q: %w", req.method, req.url, *err));
  CURL* easy = curl_easy_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easyOwner(easy, &curl_easy_cleanup);
  Transfer t;
  t.easy = easy;
  t.req = &req;
  t.verifier = verifier_.get();
  t.serverTime = &serverTime_;
  char errbuf[CURL_ERROR_SIZE] = {0};
  std::string proxy = ChooseProxy(proxy_, req.url);
  // The environment comes first; otherwise what the script names.
  if (scripts_ && !environmentProxy(req.url)) proxy = scripts_->For(ctx, req.url);
  const char* protocols = req.allowHTTP ? "http,https" : "https";

  curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(easy, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent_.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  const StreamOptions* so = req.stream;
  const bool ranged = so && (so->rangeFrom > 0 || !so->ranges.empty());
  // A part of a body is asked for in no content coding, so that its offsets are the file's.
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ranged ? nullptr : "gzip");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, onSSLContext);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &t);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timing_.handshake.count()));
  curl_easy_setopt(easy, CURLOPT_EXPECT_100_TIMEOUT_MS, 1000L);
  curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, static_cast<long>(4 * parallelism_));
  curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 90L);
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());  // "" also keeps curl from reading the environment
  // The proxy's "200 Connection established" is not the server's answer: its status and
  // headers (a Date of the proxy's clock) must not reach the header callback.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (fresh) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  auto addHeader = [&](const std::string& line) {
    // The list's head stays the same once it exists.
    if (curl_slist* head = curl_slist_append(headers.get(), line.c_str())) {
      (void)headers.release();
      headers.reset(head);
    }
  };
  if (ranged) {
    addHeader(so->ranges.empty() ? Sprintf("Range: bytes=%d-", so->rangeFrom) : "Range: bytes=" + so->ranges);
    addHeader("Accept-Encoding: identity");
    // A validator is a server's header value; one that could end the line is not sent.
    const bool printable = std::ranges::all_of(so->ifRange, [](unsigned char c) { return c >= 0x20 && c != 0x7f; });
    if (!so->ifRange.empty() && printable) addHeader("If-Range: " + so->ifRange);
  }
  if (req.post) addHeader("Content-Type: " + req.contentType);
  if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  if (req.post) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  }

  CURLM* multi = curl_multi_init();
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multiOwner(multi, &curl_multi_cleanup);
  // The shared connection cache is sized by the multi handle; one transfer per handle
  // would otherwise keep only four idle connections for all parallel downloads.
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(4 * parallelism_));
  curl_multi_add_handle(multi, easy);
  struct Detach {
    CURLM* m;
    CURL* e;
    ~Detach() { curl_multi_remove_handle(m, e); }
  } detach{multi, easy};

  const Clock::time_point start = Clock::now();
  const bool guarded = so && so->onStall;
  std::optional<Error> ended;  // cancellation, stall or header timeout
  NetworkError::Kind endedKind = NetworkError::Kind::Other;
  while (true) {
    int running = 0;
    curl_multi_perform(multi, &running);
    if (running == 0) break;
    if (auto err = ctx.Err()) {
      ended = Errorf("%s %q: %w", req.method, req.url, *err);
      break;
    }
    Clock::time_point now = Clock::now();
    if (guarded && t.final && now - t.lastActivity >= timing_.stallLimit) {
      so->onStall();
      ended = kStalled;
      break;
    }
    if (!t.final) {
      // The wait for the answer counts from the moment the request went out; connecting
      // and the handshake have their own limit.
      curl_off_t sentAfter = 0;  // µs from the start; 0 while not sent yet
      curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &sentAfter);
      if (sentAfter > 0 && now - start - std::chrono::microseconds(sentAfter) >= timing_.responseHeaders) {
        ended = Errorf("%s %q: timeout awaiting response headers", req.method, req.url);
        endedKind = NetworkError::Kind::NoAnswer;
        break;
      }
    }
    curl_multi_poll(multi, nullptr, 0, 50, nullptr);
  }
  if (ended) {
    if (ended->SameAs(kStalled)) return Fail(*ended);
    return Fail(Error::WithPayload(ended->Message(), NetworkError{endedKind}, ended));
  }

  CURLcode code = CURLE_OK;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg == CURLMSG_DONE) code = msg->data.result;
  }
  if (t.abortedForStatus) {
    return Fail(StatusError(t.response.status, req.url, busyFor(t.response)));
  }
  if (t.sinkError) return Fail(*t.sinkError);
  if (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING) {
    long connects = 0;  // new connections this transfer made: 0 when it ran on a kept one
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
    // Only while the caller has seen nothing of an answer (no headers, no body byte).
    resend = !fresh && connects == 0 && !t.final && t.received == 0;
  }
  if (code != CURLE_OK) {
    if (t.tlsError) {
      return Fail(Error::WithPayload(Sprintf("%s %q: %v", req.method, req.url, *t.tlsError),
                                     NetworkError{NetworkError::Kind::Certificate}, t.tlsError));
    }
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(code);
    return Fail(Error::WithPayload(Sprintf("%s %q: %s", req.method, req.url, detail), NetworkError{kindOf(code)}));
  }
  long version = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
  t.response.protocol = version == CURL_HTTP_VERSION_2_0 ? "HTTP/2.0"
                        : version == CURL_HTTP_VERSION_1_0 ? "HTTP/1.0"
                        : version == CURL_HTTP_VERSION_3   ? "HTTP/3.0"
                                                           : "HTTP/1.1";
  return std::move(t.response);
}

Result<Response> Client::Get(const Context& ctx, std::string_view url, int64_t maxBytes) {
  if (auto r = manifest::ValidateHTTPS(url); !r) return Fail(r);
  Request req;
  req.url = std::string(url);
  req.maxBytes = maxBytes;
  req.non200IsError = true;
  req.noteTime = true;
  return perform(ctx, req);
}

// Like Get, but the body goes to the sink piece by piece and the Response body stays empty. The
// sink may have had part of the body before an error is returned.
Result<Response> Client::Stream(const Context& ctx, std::string_view url, const BodySink& sink,
                                const StreamOptions& options) {
  if (auto r = manifest::ValidateHTTPS(url); !r) return Fail(r);
  Request req;
  req.url = std::string(url);
  req.non200IsError = true;
  req.noteTime = true;
  req.sink = &sink;
  req.stream = &options;
  return perform(ctx, req);
}

Result<Response> Client::PostJSON(const Context& ctx, std::string_view url, std::string_view body,
                                  int64_t maxBytes) {
  if (auto r = manifest::ValidateHTTPS(url); !r) return Fail(r);
  Request req;
  req.method = "Post";
  req.url = std::string(url);
  req.maxBytes = maxBytes;
  req.post = true;
  req.contentType = "application/json";
  req.body = body;
  return perform(ctx, req);
}

Result<Response> Client::PostJSONInsecure(const Context& ctx, std::string_view url, std::string_view body,
                                          int64_t maxBytes) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos) return Fail(Errorf("netclient: %q is not a URL", url));
  std::string scheme(url.substr(0, sep));
  const std::string lower = ascii::ToLower(scheme);
  if (lower != "http" && lower != "https") {
    return Fail(Errorf("netclient: unsupported scheme %q (only http and https are allowed)", scheme));
  }
  if (lower == "http") {
    log_.Warn("sending a request over plain HTTP - this is a temporary, explicitly configured exception", "url", url);
  }
  Request req;
  req.method = "Post";
  req.url = std::string(url);
  req.post = true;
  req.allowHTTP = true;
  req.maxBytes = maxBytes;
  req.contentType = "application/json";
  req.body = body;
  return perform(ctx, req);
}

Result<Response> Client::PostForm(const Context& ctx, std::string_view url, std::string_view contentType,
                                  std::string_view body, int64_t maxBytes) {
  if (auto r = manifest::ValidateHTTPS(url); !r) return Fail(r);
  Request req;
  req.method = "Post";
  req.url = std::string(url);
  req.maxBytes = maxBytes;
  req.post = true;
  req.non200IsError = true;
  req.contentType = std::string(contentType);
  req.body = body;
  return perform(ctx, req);
}

// Zero stands for no time noted yet. Get and Stream set the value, possibly on other threads,
// which is why it is read from an atomic.
std::optional<int64_t> Client::ServerTime() const {
  int64_t t = serverTime_.load();
  if (t == 0) return std::nullopt;
  return t;
}

bool Client::InsecureConnectionsUsed() const { return verifier_->InsecureUsed(); }

}  // namespace vxo::netclient
