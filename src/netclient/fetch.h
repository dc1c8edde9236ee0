// Signed documents and downloads. A document is fetched with retries (about 1 s, 3 s,
// 9 s, spread at random; longer when a busy server asks so: retry.h), each attempt
// bounded in time, and parsed only after its detached signature has been
// verified over the exact bytes received. A download streams its body to a sink and
// ends with kStalled when the server goes quiet for the stall limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/manifest.h"
#include "netclient/netclient.h"

namespace vxo::netclient {

// The largest signed document accepted (a server sending endless data is refused).
inline constexpr int64_t kMaxDocumentBytes = 64ll << 20;
// The most signature bytes read.
inline constexpr int64_t kMaxSignatureBytes = 4096;

// Payload of a document whose signature was refused: not hexadecimal, or not the
// signing key's signature of the bytes received (a signature that could not be fetched
// is a network or status failure instead).
struct SignatureRejected {};

// Addresses in a fetched document may be relative to it: after the signature check they
// are resolved against the address the document was fetched from (ResolveReference of
// `manifest`), so that callers only ever see absolute HTTPS addresses.

// The manifest from the first working address of a fail-over list. `timeout` bounds
// each attempt; zero or less means no limit. `perAddress` above zero also bounds all
// attempts at one address together, retry waits included: a wait that would end past
// that bound is not begun, and the last attempt's error is the address's.
[[nodiscard]] Result<manifest::Manifest> FetchManifest(Client& client, const Context& ctx,
                                                       const std::vector<std::string>& urls,
                                                       std::chrono::milliseconds timeout,
                                                       std::chrono::milliseconds perAddress = {});

// One version's file list.
[[nodiscard]] Result<manifest::FileList> FetchFileList(Client& client, const Context& ctx, std::string_view url,
                                                       std::chrono::milliseconds timeout);

// Streams an HTTPS download to `sink`. `expectedBytes` >= 0 stops a body that grows
// past it. A quiet connection ends the download with kStalled (logged once).
[[nodiscard]] Result<void> Download(Client& client, const Context& ctx, std::string_view url, const BodySink& sink,
                                    int64_t expectedBytes = -1);

// A download that may take up a body it already holds part of.
struct Resume {
  int64_t from = 0;            // the bytes already held (0: the whole body is asked for)
  int64_t total = -1;          // the whole body's size, when known
  std::string validator = {};  // the earlier answer's (Validator), sent as If-Range
};
// What a resumed download gets, said before the first byte of the body arrives.
enum class Body {
  Whole,  // the whole body from its first byte (a 200: the range was ignored, or the file changed)
  Rest,   // the bytes from `Resume::from` on (a 206 with the matching Content-Range)
};
// The answer to a ranged request cannot continue the held bytes (a 206 for another range
// or in a content coding, a 416, a 206 with another ETag than the one sent): the caller
// starts the body over.
extern const Error kRangeUnusable;

// The answer's validator for a later If-Range: its ETag unless weak, else its
// Last-Modified, else "".
std::string Validator(const Response& response);

// Whether a 206 answer continues the bytes `resume` holds: no content coding (or
// "identity"), a Content-Range of exactly the rest ("bytes <from>-<total - 1>/<total>",
// the total the one known), and, when the held bytes' validator is an ETag, no other
// ETag.
bool PartialContinues(const Response& r, const Resume& resume);

// Download, from `resume.from` on. `onStart` learns what the body is and the answer's
// validator before the body goes to `sink`; its error stops the transfer.
[[nodiscard]] Result<void> DownloadFrom(Client& client, const Context& ctx, std::string_view url, const Resume& resume,
                                        const std::function<Result<void>(Body, const std::string&)>& onStart,
                                        const BodySink& sink);

// Checks the detached signature published beside `url` over `document`.
[[nodiscard]] Result<void> verifySignedDocument(Client& client, const Context& ctx, std::string_view url,
                                                std::string_view document);

}  // namespace vxo::netclient
