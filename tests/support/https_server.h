// An in-process HTTPS server on 127.0.0.1 for network tests: scripted replies per path
// (status sequences, stalls, truncated bodies, odd Date headers), replies computed by a
// handler, a folder of files, and a record of every request. It serves in its own threads
// from construction to destruction.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_ca.h"

namespace vxo::testing {

class HttpsServer {
 public:
  struct Reply {
    // Every member has an initializer so that designated initializers may skip any of
    // them without -Wmissing-field-initializers.
    int status = 200;
    std::string body = {};
    std::vector<std::pair<std::string, std::string>> headers = {};
    std::string contentType = "application/json";
    // Sends the headers, then no byte for this long (or until the server stops or the
    // client goes away), then the body. Needs a non-empty body.
    int stallAfterHeadersMs = 0;
    // Sends this many body bytes, then stalls: for stallAfterHeadersMs when that is set,
    // otherwise until the server stops or the client goes away.
    long long stallAfterBytes = -1;
    // With stallAfterBytes: closes the connection there instead of stalling (a body
    // shorter than its Content-Length).
    bool closeEarly = false;
    // No Date header. Without this the server sends the current time, unless `headers`
    // carries a Date of its own.
    bool noDate = false;
  };

  // One request as a handler sees it.
  struct Request {
    struct Part {
      std::string name, filename, contentType, content;
    };
    std::string method;
    std::string path;  // without the query
    std::vector<std::pair<std::string, std::string>> headers = {};
    // The body as received; empty for a multipart form, whose parts are in `parts`.
    std::string body = {};
    std::vector<Part> parts = {};
    // 0, or the status with which the server refused to read the body (400: a malformed
    // multipart form; 413: a Content-Length over the body limit). Body and parts are
    // empty then, and the handler still answers.
    int unreadable = 0;

    // The first header of this name (any letter case), or "".
    std::string Header(std::string_view name) const;
  };
  // Computes the reply to a request; runs on the server's threads, possibly for several
  // requests at once.
  using Handler = std::function<Reply(const Request&)>;

  // `cert.certPem` may hold a chain (leaf first). Request bodies declaring more than
  // `bodyLimit` bytes are skipped unread (413). `port` 0 takes a free port; another is
  // taken only when nothing listens there (std::runtime_error otherwise).
  explicit HttpsServer(const CertKey& cert, size_t bodyLimit = std::numeric_limits<size_t>::max(), int port = 0);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  int port() const;
  // "https://127.0.0.1:<port>" + path; path starts with "/".
  std::string URL(std::string_view path) const;

  // Successive requests to exactly `path` (any method; the query is ignored) get these
  // replies in order; the last one repeats. Replaces an earlier script or handler for the path.
  void Script(std::string path, std::vector<Reply> replies);
  void Serve(std::string path, Reply reply);
  // Requests to exactly `path` (any method; the query is ignored) are answered by
  // `handler`, also those whose body the server would not read (Request::unreadable).
  // Replaces an earlier script or handler for the path.
  void Handle(std::string path, Handler handler);
  // Requests under `prefix` get the file at dir + the rest of the path (200, the file's
  // bytes), or 404 when there is none. With ranges on (the default) a valid Range header
  // ("bytes=0-9", "bytes=10-", "bytes=-5", several joined by commas) gets 206: one range
  // with its Content-Range, several as multipart/byteranges, each part with its own; a
  // header none of whose ranges start inside the file gets 416 with "Content-Range:
  // bytes */<size>" (the HTTP library answers a malformed header with 416 too). Scripted
  // paths win over folders, and their replies ignore Range headers.
  void ServeDir(std::string prefix, std::string dir);
  // Off: the folders' files are always sent whole (200), as by a server without ranges,
  // and without "Accept-Ranges: bytes".
  void ServeRanges(bool on);

  // Requests so far to exactly `path` (without query).
  int Hits(std::string_view path) const;
  // Every request target in arrival order, with its query.
  std::vector<std::string> Paths() const;
  // A header of the last request to `path` ("" when none).
  std::string LastHeader(std::string_view path, std::string_view name) const;
  // The body of the last request to `path` ("" when none).
  std::string LastBody(std::string_view path) const;
  // Body bytes of scripted, handled and served files so far, as handed to the
  // connections (loopback socket buffers may hold some of them still); a multipart
  // answer's part headers and boundaries count.
  long long BodyBytesSent() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// `n` zero bytes compressed with gzip, a body to send with "Content-Encoding: gzip": a
// small reply that inflates to a large one.
std::string GzipOfZeros(size_t n);

}  // namespace vxo::testing
