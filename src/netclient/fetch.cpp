#include "netclient/fetch.h"

#include "base/ascii.h"
#include "base/fmt.h"
#include "manifest/sign.h"

namespace vxo::netclient {
namespace {

const Error kEnough("enough bytes read");

// The body of a document, stall-guarded, whole in memory.
Result<std::string> fetchBody(Client& client, const Context& ctx, std::string_view url) {
  std::string body;
  BodySink sink = [&](std::string_view chunk) -> Result<void> {
    if (static_cast<int64_t>(body.size() + chunk.size()) > kMaxDocumentBytes) {
      return Fail(Errorf("%s: the document is larger than %d bytes; refusing endless data", url, kMaxDocumentBytes));
    }
    body.append(chunk);
    return {};
  };
  std::function<void()> onStall = [&] {
    client.Log().Warn("a JSON document stopped arriving part way through; giving up on this attempt", "url", url,
                      "idle", client.Timings().stallLimit);
  };
  // Said as the headers arrive, so that it is in the log even when the body then fails.
  std::function<void(const Response&)> onHeaders = [&](const Response& r) {
    if (auto type = r.HeaderValue("content-type")) {
      if (ascii::ToLower(*type).find("json") == std::string::npos) {
        client.Log().Warn("a JSON document was served with an unexpected content type; parsing it anyway", "url",
                          url, "contentType", *type);
      }
    }
  };
  auto response = client.Stream(ctx, url, sink, onStall, -1, onHeaders);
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
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
      return Fail(Errorf("invalid byte %q at offset %d", std::string(1, text[i]), i));
    }
  }
  auto bytes = manifest::DecodeHex(text);
  if (!bytes) return Fail(Error("odd length hex string"));
  return *bytes;
}

template <class T>
using Parser = Result<T> (*)(std::string_view);

template <class T>
Result<T> fetchOnce(Client& client, const Context& ctx, std::string_view url, std::chrono::milliseconds timeout,
                    Parser<T> parse) {
  std::string body;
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
    auto verified = verifySignedDocument(client, sigCtx, url, body);
    cancel();
    if (!verified) return Fail(verified);
  }
  return parse(body);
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
    client.Log().Warn("retrying a failed fetch", "url", url, "attempt", attempt + 1, "in", delays[attempt], "error",
                      result.error());
    if (auto err = ctx.Wait(delays[attempt])) return Fail(*err);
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
  std::function<void(const Response&)> onHeaders = [&](const Response&) { reading = true; };
  auto response = client.Stream(ctx, *sigURL, sink, {}, -1, onHeaders);
  if (!response && !Is(response.error(), kEnough)) {
    const char* step = reading ? "reading the signature for %s: %w" : "fetching the signature for %s: %w";
    return Fail(Errorf(step, url, response.error()));
  }
  auto signature = decodeSignature(text);
  if (!signature) return Fail(Errorf("the signature for %s is not valid hex: %w", url, signature.error()));
  if (auto ok = manifest::VerifySignature(client.SigningPublicKey(), document, *signature); !ok) {
    return Fail(Errorf("%s: %w", url, ok.error()));
  }
  return {};
}

Result<manifest::Manifest> FetchManifest(Client& client, const Context& ctx, const std::vector<std::string>& urls,
                                         std::chrono::milliseconds timeout) {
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
    auto m = fetchWithRetry<manifest::Manifest>(client, ctx, url, timeout, &manifest::ParseManifest);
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
  return fetchWithRetry<manifest::FileList>(client, ctx, url, timeout, &manifest::ParseFileList);
}

Result<void> Download(Client& client, const Context& ctx, std::string_view url, const BodySink& sink,
                      int64_t expectedBytes) {
  std::function<void()> onStall = [&] {
    client.Log().Warn("download stalled, aborting so it can be retried", "url", url, "idle",
                      client.Timings().stallLimit);
  };
  auto response = client.Stream(ctx, url, sink, onStall, expectedBytes);
  if (!response) return Fail(response);
  return {};
}

}  // namespace vxo::netclient
