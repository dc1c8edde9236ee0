#include "netclient/fetch.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/ascii.h"
#include "base/fmt.h"
#include "manifest/sign.h"
#include "netclient/document_body.h"

namespace vxo::netclient {
namespace {

// Returned by a sink to end a stream early on purpose; verifySignedDocument recognises it and does
// not treat it as a failure.
const Error kEnough("enough bytes read");

// The body of a document, stall-guarded, whole in memory.
Result<DocumentBody> fetchBody(Client& client, const Context& ctx, std::string_view url) {
  DocumentBody body;
  BodySink sink = [&](std::string_view chunk) -> Result<void> {
    if (static_cast<int64_t>(body.Size() + chunk.size()) > kMaxDocumentBytes) {
      return Fail(Errorf("%s: the document is larger than %d bytes; refusing endless data", url, kMaxDocumentBytes));
    }
    return body.Append(chunk);
  };
  Client::StreamOptions options;
  options.onStall = [&] {
    client.Log().Warn("a JSON document stopped arriving part way through; giving up on this attempt", "url", url,
                      "idle", client.Timings().stallLimit);
  };
  // Said as the headers arrive, so that it is in the log even when the body then fails.
  options.onHeaders = [&](const Response& r) -> Result<void> {
    // Room for the whole body at once: grown as it arrives, a 30 MB list would be copied
    // on the way and held twice while it moves. (A compressed answer's length is only a
    // start; the rest grows as usual.)
    if (auto length = r.HeaderValue("content-length")) {
      int64_t n = 0;
      const auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
      if (ec == std::errc() && end == length->data() + length->size() && n > 0) {
        if (auto room = body.Reserve(static_cast<size_t>(std::min(n, kMaxDocumentBytes))); !room) return room;
      }
    }
    if (auto type = r.HeaderValue("content-type")) {
      if (ascii::ToLower(*type).find("json") == std::string::npos) {
        client.Log().Warn("a JSON document was served with an unexpected content type; parsing it anyway", "url",
                          url, "contentType", Excerpt(*type));
      }
    }
    return {};
  };
  auto response = client.Stream(ctx, url, sink, options);
  if (!response) return Fail(response);
  return body;
}

// A child of `ctx` that also ends after `timeout` (when above zero).
std::pair<Context, CancelFunc> bounded(const Context& ctx, std::chrono::milliseconds timeout) {
  if (timeout > std::chrono::milliseconds::zero()) return Context::WithTimeout(ctx, timeout);
  return Context::WithCancel(ctx);
}

Result<std::string> decodeSignature(std::string_view text) {
  text = ascii::Trim(text);
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast is needed because std::isxdigit is undefined for negative char values. The offset
    // in the error counts from the start of the trimmed text.
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
      return Fail(Errorf("invalid byte %q at offset %d", std::string(1, text[i]), i));
    }
  }
  auto bytes = manifest::DecodeHex(text);
  // Every character is a hex digit by now, so a failure to decode is put down to an odd number of
  // them.
  if (!bytes) return Fail(Error("odd length hex string"));
  return *bytes;
}

// Parses a verified document; addresses in it are resolved against the second
// argument, the address it was fetched from. The body is not used afterwards.
template <class T>
using Parser = Result<T> (*)(DocumentBody&, std::string_view);

Result<manifest::Manifest> parseManifest(DocumentBody& body, std::string_view url) {
  return manifest::ParseManifest(body.View(), url);
}

// A large list's records take the place of the bytes they are read from.
Result<manifest::FileList> parseFileList(DocumentBody& body, std::string_view url) {
  return manifest::ParseFileList(body.View(), url, [&](size_t done) { body.Release(done); });
}

template <class T>
Result<T> fetchOnce(Client& client, const Context& ctx, std::string_view url, std::chrono::milliseconds timeout,
                    Parser<T> parse) {
  DocumentBody body;
  {
    auto [attempt, cancel] = bounded(ctx, timeout);
    auto fetched = fetchBody(client, attempt, url);
    cancel();
    if (!fetched) return Fail(fetched);
    body = std::move(*fetched);
  }
  {
    // The signature gets its own time budget, not what the body left over.
    auto [sigCtx, cancel] = bounded(ctx, timeout);
    auto verified = verifySignedDocument(client, sigCtx, url, body.View());
    cancel();
    if (!verified) return Fail(verified);
  }
  // The requested address, whose signature was just checked, is the base of the
  // document's relative addresses (also when the server redirected the request).
  return parse(body, url);
}

template <class T>
Result<T> fetchWithRetry(Client& client, const Context& ctx, std::string_view url, std::chrono::milliseconds timeout,
                         Parser<T> parse) {
  const auto& delays = client.Timings().retryDelays;
  for (size_t attempt = 0;; ++attempt) {
    if (auto err = ctx.Err()) return Fail(*err);
    auto result = fetchOnce(client, ctx, url, timeout, parse);
    if (result) return result;
    if (attempt >= delays.size()) return result;
    // The pause, spread so that launchers started together do not retry in step, or what
    // a busy server asked for with Retry-After when that is longer.
    const std::chrono::milliseconds wait = client.RetryWait(RetryAfterOf(result.error()), delays[attempt]);
    // A wait the deadline would cut short only turns the attempt's error into the
    // deadline's: give up with what the server did.
    if (auto deadline = ctx.Deadline(); deadline && Context::Clock::now() + wait >= *deadline) {
      return result;
    }
    client.Log().Warn("retrying a failed fetch", "url", url, "attempt", attempt + 1, "in", wait, "error",
                      result.error());
    if (const auto& onRetry = client.OnRetry(); onRetry && !ctx.Done()) {  // a cancelled fetch is not retried
      onRetry(Retry{.url = url,
                    .failed = static_cast<int>(attempt + 1),
                    .attempts = static_cast<int>(delays.size() + 1),
                    .in = wait,
                    .error = result.error()});
    }
    if (auto err = client.WaitToRetry(ctx, wait)) return Fail(*err);
  }
}

}  // namespace

Result<void> verifySignedDocument(Client& client, const Context& ctx, std::string_view url,
                                  std::string_view document) {
  auto sigURL = manifest::SignatureURL(url);
  if (!sigURL) return Fail(Errorf("fetching the signature for %s: %w", url, sigURL.error()));
  std::string text;
  bool reading = false;  // a 200 answer began: a failure from here on is a read failure
  BodySink sink = [&](std::string_view chunk) -> Result<void> {
    text.append(chunk.substr(0, static_cast<size_t>(kMaxSignatureBytes) - text.size()));
    if (static_cast<int64_t>(text.size()) >= kMaxSignatureBytes) return Fail(kEnough);
    return {};
  };
  Client::StreamOptions options;
  options.onHeaders = [&](const Response&) -> Result<void> {
    reading = true;
    return {};
  };
  auto response = client.Stream(ctx, *sigURL, sink, options);
  if (!response && !Is(response.error(), kEnough)) {
    const char* step = reading ? "reading the signature for %s: %w" : "fetching the signature for %s: %w";
    return Fail(Errorf(step, url, response.error()));
  }
  auto signature = decodeSignature(text);
  if (!signature) {
    return Fail(Error::WithPayload(Sprintf("the signature for %s is not valid hex: %v", url, signature.error()),
                                   SignatureRejected{}, signature.error()));
  }
  if (auto ok = manifest::VerifySignature(client.SigningPublicKey(), document, *signature); !ok) {
    return Fail(Error::WithPayload(Sprintf("%s: %v", url, ok.error()), SignatureRejected{}, ok.error()));
  }
  return {};
}

Result<manifest::Manifest> FetchManifest(Client& client, const Context& ctx, const std::vector<std::string>& urls,
                                         std::chrono::milliseconds timeout, std::chrono::milliseconds perAddress) {
  if (urls.empty()) return Fail(Error("no manifest URL is configured"));
  std::string failures;
  std::optional<Error> last;  // kept as the cause, so that callers can tell why
  for (const std::string& url : urls) {
    if (!failures.empty()) failures += "; ";
    if (auto https = manifest::ValidateHTTPS(url); !https) {
      client.Log().Warn("skipping a manifest URL that is not HTTPS", "url", url, "error", https.error());
      failures += https.error().Message();
      last = https.error();
      continue;
    }
    auto [addressCtx, release] = bounded(ctx, perAddress);
    auto m = fetchWithRetry<manifest::Manifest>(client, addressCtx, url, timeout, &parseManifest);
    release();
    if (m) {
      client.Log().Info("manifest loaded", "url", url, "entries", m->Entries.size());
      return m;
    }
    client.Log().Warn("could not load the manifest from this URL", "url", url, "error", m.error());
    failures += Sprintf("%s: %v", url, m.error());
    last = m.error();
  }
  return Fail(Error::Wrap(Sprintf("could not load the manifest: %s", failures), *last));
}

Result<manifest::FileList> FetchFileList(Client& client, const Context& ctx, std::string_view url,
                                         std::chrono::milliseconds timeout) {
  if (auto https = manifest::ValidateHTTPS(url); !https) return Fail(https);
  return fetchWithRetry<manifest::FileList>(client, ctx, url, timeout, &parseFileList);
}

namespace {

// A download's options with its stall warning (`url` must outlive them).
Client::StreamOptions downloadOptions(Client& client, std::string_view url) {
  Client::StreamOptions options;
  // The client is captured by reference and the URL as a view, so the callback must not be used
  // after either is gone.
  options.onStall = [&client, url] {
    client.Log().Warn("download stalled, aborting so it can be retried", "url", url, "idle",
                      client.Timings().stallLimit);
  };
  return options;
}

}  // namespace

// Makes a single attempt. The sink may already have taken part of the file when an error is
// returned, so the caller has to deal with those bytes.
Result<void> Download(Client& client, const Context& ctx, std::string_view url, const BodySink& sink,
                      int64_t expectedBytes) {
  Client::StreamOptions options = downloadOptions(client, url);
  options.maxBytes = expectedBytes;
  auto response = client.Stream(ctx, url, sink, options);
  if (!response) return Fail(response);
  return {};
}

// Lets callers tell an unusable continuation from other failures with Is; DownloadFrom uses it for
// a mismatched partial answer and for status 416.
const Error kRangeUnusable("the server's answer cannot continue the bytes already downloaded");

// Picks what a later resume can send as If-Range. Weak tags are passed over because they do not
// promise identical bytes: W/"a" together with a Last-Modified header gives the date, and with
// neither header usable the result is empty.
std::string Validator(const Response& response) {
  if (auto etag = response.HeaderValue("etag"); etag && !etag->empty() && !etag->starts_with("W/")) return *etag;
  return response.HeaderValue("last-modified").value_or("");
}

namespace {

// "bytes <from>-<total - 1>/<total>", with the total the caller knows when it knows one.
bool isRestOf(std::string_view range, const Resume& resume) {
  range = ascii::Trim(range);
  if (!range.starts_with("bytes ")) return false;
  range.remove_prefix(6);
  size_t dash = range.find('-'), slash = range.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return false;
  auto first = ascii::ParseDigits(range.substr(0, dash));
  auto last = ascii::ParseDigits(range.substr(dash + 1, slash - dash - 1));
  auto total = ascii::ParseDigits(range.substr(slash + 1));
  if (!first || !last || !total || *first != resume.from || *last + 1 != *total) return false;
  return resume.total < 0 || *total == resume.total;
}

}  // namespace

bool PartialContinues(const Response& r, const Resume& resume) {
  auto coding = r.HeaderValue("content-encoding");
  auto range = r.HeaderValue("content-range");
  const bool sameFile = !resume.validator.starts_with('"') || !r.HeaderValue("etag") ||
                        *r.HeaderValue("etag") == resume.validator;
  return (!coding || ascii::EqualFold(*coding, "identity")) && range && isRestOf(*range, resume) && sameFile;
}

Result<void> DownloadFrom(Client& client, const Context& ctx, std::string_view url, const Resume& resume,
                          const std::function<Result<void>(Body, const std::string&)>& onStart,
                          const BodySink& sink) {
  Client::StreamOptions options = downloadOptions(client, url);
  options.rangeFrom = resume.from;
  options.ifRange = resume.validator;
  options.onHeaders = [&](const Response& r) -> Result<void> {
    const std::string validator = Validator(r);
    if (r.status != 206) return onStart(Body::Whole, validator);
    if (!PartialContinues(r, resume)) {
      auto coding = r.HeaderValue("content-encoding");
      auto range = r.HeaderValue("content-range");
      client.Log().Warn("the server's partial answer does not continue the downloaded bytes", "url", url, "from",
                        resume.from, "contentRange", Excerpt(range.value_or("")), "contentEncoding",
                        Excerpt(coding.value_or("")), "etag", Excerpt(r.HeaderValue("etag").value_or("")));
      return Fail(kRangeUnusable);
    }
    return onStart(Body::Rest, validator);
  };
  auto response = client.Stream(ctx, url, sink, options);
  if (!response) {
    if (resume.from > 0 && StatusCodeOf(response.error()) == 416) {
      return Fail(Error::Wrap(response.error().Message(), kRangeUnusable));
    }
    return Fail(response);
  }
  return {};
}

}  // namespace vxo::netclient
