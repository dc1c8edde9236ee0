// The one HTTP client of the process: HTTPS only (one configured exception for the
// sign-in endpoint), the proxy of the environment or the desktop, three-tier
// certificate trust, one shared connection, TLS-session and DNS cache, HTTP/2 where
// offered, and the server clock of the latest response. Signed documents and
// stall-guarded downloads build on it (fetch.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "logging/logger.h"
#include "netclient/proxy.h"
#include "netclient/proxy_script.h"
#include "netclient/retry.h"

namespace vxo::netclient {

// "unexpected status %d for %s".
struct HTTPError {
  int StatusCode = 0;
  std::string URL;
  // What a 503 or 429 answer's Retry-After asked for (RetryAfterWait of retry.h), when
  // it could be read.
  std::optional<std::chrono::milliseconds> RetryAfter = std::nullopt;
};
// The StatusCode of the first HTTPError in the chain, or 0.
int StatusCodeOf(const Error& err);
// The RetryAfter of the first HTTPError in the chain: what a busy server asked for.
std::optional<std::chrono::milliseconds> RetryAfterOf(const Error& err);
// The error of a response with an unexpected status, carrying its HTTPError.
Error StatusError(int status, std::string_view url,
                  std::optional<std::chrono::milliseconds> retryAfter = std::nullopt);

// Payload of every failed HTTP exchange (transport, TLS, time limit), so that callers
// can tell a network failure from a local one, and what kind of failure it was.
struct NetworkError {
  enum class Kind {
    Other,        // the exchange broke off in another way (reset, a broken TLS handshake ...)
    Unreachable,  // no connection: the name did not resolve, or the server (or proxy) refused
    NoAnswer,     // the connection or the answer did not come within its time limit
    Certificate,  // the server's certificate was not accepted
  };
  Kind kind = Kind::Other;
};

// "the connection stopped sending data": a transfer that went quiet for the stall limit.
extern const Error kStalled;

// The most body bytes, after content decoding, that a request reading its reply into
// memory keeps unless it asks for less: as much as the largest signed document (fetch.h).
inline constexpr int64_t kMaxReplyBytes = 64ll << 20;

// Payload of a request whose reply body grew past the bytes it may keep in memory
// ("Post %q: the reply is too large (more than %d bytes)"). The transfer ends at once.
struct ReplyTooLarge {
  int status = 0;     // the reply's status
  int64_t limit = 0;  // the bytes the request could keep
};

// Durations the tests shrink; the defaults are the launcher's.
struct Timing {
  std::chrono::milliseconds stallLimit{60000};
  std::chrono::milliseconds handshake{30000};
  std::chrono::milliseconds responseHeaders{60000};
  std::vector<std::chrono::milliseconds> retryDelays{std::chrono::seconds(1), std::chrono::seconds(3),
                                                     std::chrono::seconds(9)};
};

// A document fetch that failed and is tried again (FetchManifest, FetchFileList), for a
// caller that tells a person: said right before the wait.
struct Retry {
  std::string_view url;
  int failed = 0;    // attempts made so far, all failed (from 1)
  int attempts = 0;  // attempts in all
  std::chrono::milliseconds in{0};  // the wait before the next
  const Error& error;                // the last attempt's
};

struct Settings {
  std::string userAgent;
  int downloadParallelism = 6;
  bool insecureFallback = false;
  logging::Logger log;
  Timing timing;
  // The compiled-in authorities; nullopt: read "cacert.pem" from the compiled-in tree.
  std::optional<std::string> bundlePem;
  // The desktop proxy; nullopt: read it from the desktop settings.
  std::optional<SystemProxy> systemProxy;
  // Asks the system what a proxy script names (used when the settings name a script and
  // no proxy); nullopt: the system's own where it has one (Windows), else none, and a
  // script leaves the connections direct. An empty function: none.
  std::optional<ProxyScriptResolver> proxyScript;
  // The documents' signing key; nullopt: the compiled-in key (what the launcher uses).
  std::optional<std::string> signingPublicKey;
  // Called from the fetching task before each wait between attempts; must not block.
  std::function<void(const Retry&)> onRetry;
  // The randomness that spreads the waits between attempts (retry.h); empty: a generator
  // seeded by the system.
  Uniform retryRandom;
  // Waits between attempts, of documents and of downloads; empty: Context::Wait. Returns
  // the context's error when it ended first.
  std::function<std::optional<Error>(const Context&, std::chrono::milliseconds)> retryWait;
};

struct Header {
  std::string name;  // lower case
  std::string value;
};

struct Response {
  int status = 0;
  std::string statusText;  // "200 OK"
  std::string protocol;    // "HTTP/1.1", "HTTP/2.0"
  std::vector<Header> headers;
  std::string body;

  // The first header of this name (any case), or nullopt.
  std::optional<std::string> HeaderValue(std::string_view name) const;
};

// Receives a response body as it arrives; an error stops the transfer.
using BodySink = std::function<Result<void>(std::string_view chunk)>;

class Verifier;

class Client {
 public:
  // Never fails: problems are logged and worked around.
  static std::unique_ptr<Client> New(Settings settings);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // These four read the reply's body into memory, at most `maxBytes` of it after
  // content decoding: a longer body (or one that inflates without end) ends the request
  // at once with a ReplyTooLarge error.
  //
  // GET of an HTTPS address; a status other than 200 is an HTTPError. Every response
  // sets the server clock.
  [[nodiscard]] Result<Response> Get(const Context& ctx, std::string_view url, int64_t maxBytes = kMaxReplyBytes);
  // POST of JSON to an HTTPS address; the response whatever its status.
  [[nodiscard]] Result<Response> PostJSON(const Context& ctx, std::string_view url, std::string_view body,
                                          int64_t maxBytes = kMaxReplyBytes);
  // The same, but plain HTTP is allowed (logged as a warning); only for a sign-in
  // endpoint explicitly configured so.
  [[nodiscard]] Result<Response> PostJSONInsecure(const Context& ctx, std::string_view url, std::string_view body,
                                                  int64_t maxBytes = kMaxReplyBytes);
  // POST of a body with its content type to an HTTPS address; non-200 is an HTTPError.
  [[nodiscard]] Result<Response> PostForm(const Context& ctx, std::string_view url, std::string_view contentType,
                                          std::string_view body, int64_t maxBytes = kMaxReplyBytes);

  // How a streamed GET goes.
  struct StreamOptions {
    // The stall limit counts from the response headers; when it trips, `onStall` runs
    // once and the transfer ends with kStalled. Without it there is no stall limit.
    std::function<void()> onStall = {};
    // >= 0: a body that grows past this stops the transfer.
    int64_t maxBytes = -1;
    // Sees the headers of a taken answer as soon as they are complete; its error stops
    // the transfer before the body and is the transfer's error.
    std::function<Result<void>(const Response&)> onHeaders = {};
    // > 0: only the body from this byte on is asked for ("Range: bytes=<from>-", with
    // "If-Range: <ifRange>" when that is set), without content coding so that offsets
    // are the file's, and a 206 answer is taken as well as a 200.
    int64_t rangeFrom = 0;
    std::string ifRange = {};
    // Not empty: these ranges of the body are asked for ("Range: bytes=<ranges>", e.g.
    // "0-9,20-29"), as `rangeFrom` does (no content coding, a 206 taken as well as a 200).
    std::string ranges = {};
  };
  // A GET whose body (of a 200 answer, or of a 206 to a ranged request; any other status
  // is an HTTPError) goes to `sink` as it arrives.
  [[nodiscard]] Result<Response> Stream(const Context& ctx, std::string_view url, const BodySink& sink,
                                        const StreamOptions& options);

  // The latest server clock reading (nanoseconds since the Unix epoch), if any.
  std::optional<int64_t> ServerTime() const;
  bool InsecureConnectionsUsed() const;

  const logging::Logger& Log() const { return log_; }
  const Timing& Timings() const { return timing_; }
  const SystemProxy& Proxy() const { return proxy_; }
  const std::string& SigningPublicKey() const { return signingKey_; }
  const std::string& UserAgent() const { return userAgent_; }
  const std::function<void(const Retry&)>& OnRetry() const { return onRetry_; }

  // The wait before the next attempt, whose own pause is `pause`: spread at random, or
  // what a busy server `asked` for (RetryAfterOf) when that is longer (Spread::After).
  std::chrono::milliseconds RetryWait(std::optional<std::chrono::milliseconds> asked,
                                      std::chrono::milliseconds pause) const;
  // Waits `d` before the next attempt; the context's error when it ended first.
  [[nodiscard]] std::optional<Error> WaitToRetry(const Context& ctx, std::chrono::milliseconds d) const;

  struct Request;
  struct Shared;

 private:
  Client() = default;
  Result<Response> perform(const Context& ctx, Request& req);
  // One try of `req`; `fresh` forbids a kept connection. `resend` is set when the try
  // failed on a kept connection the server had closed, before anything of an answer came.
  Result<Response> performOnce(const Context& ctx, Request& req, bool fresh, bool& resend);

  std::string userAgent_;
  logging::Logger log_;
  Timing timing_;
  SystemProxy proxy_;
  std::string signingKey_;
  std::function<void(const Retry&)> onRetry_;
  std::unique_ptr<Spread> spread_;
  std::function<std::optional<Error>(const Context&, std::chrono::milliseconds)> retryWait_;
  int parallelism_ = 6;
  std::unique_ptr<Verifier> verifier_;
  std::unique_ptr<ScriptProxy> scripts_;  // when the settings name only a script
  std::unique_ptr<Shared> shared_;
  std::atomic<int64_t> serverTime_{0};
};

}  // namespace vxo::netclient
