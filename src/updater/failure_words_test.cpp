/*
 * Feeds a table of errors through DescribeManifestFailure and compares the message key and status
 * of each. Every error is first wrapped by fromFetch, so a row passes only if the kind is still
 * found beneath that outer error. Rows that look alike but differ in kind or inner cause fix the
 * order in which the kinds are tried, and rows holding bare text show that wording has no
 * influence.
 */
#include "updater/failure_words.h"

#include <gtest/gtest.h>

#include "base/context.h"
#include "base/fmt.h"
#include "netclient/fetch.h"
#include "netclient/netclient.h"

namespace vxo::updater {
namespace {

using netclient::NetworkError;
using Kind = NetworkError::Kind;

const std::string kURL = "https://updates.example/manifest.json";

// As FetchManifest hands an address's failure on.
Error fromFetch(const Error& cause) {
  // The cause is quoted in the text and also attached as the wrapped error. The attached one
  // carries the kind, so the lookups have to walk the chain to find it.
  return Error::Wrap(Sprintf("could not load the manifest: %s: %v", kURL, cause), cause);
}

// With a cause, the error holds a payload and an inner error at once. Kind::Other around
// kDeadlineExceeded must give "noAnswer", because the deadline is tested before the plain network
// case; Kind::Other alone gives "noConnection".
Error network(std::string text, Kind kind, const std::optional<Error>& cause = std::nullopt) {
  return Error::WithPayload("Get \"" + kURL + "\": " + text, NetworkError{kind}, cause);
}

TEST(FailureWords, EachKindOfManifestFailureHasItsWords) {
  struct Case {
    std::string name;
    Error err;
    std::string_view key;
    // Left at 0 except in the "serverError" rows, so the test also notices a status reported with
    // other words.
    int status = 0;
  };
  const Case cases[] = {
      {"refused", network("Failed to connect to updates.example port 443: Connection refused", Kind::Unreachable),
       "fetch.versionList.noConnection"},
      {"reset", network("Recv failure: Connection reset by peer", Kind::Other), "fetch.versionList.noConnection"},
      {"no answer headers", network("timeout awaiting response headers", Kind::NoAnswer),
       "fetch.versionList.noAnswer"},
      {"attempt deadline", network("context deadline exceeded", Kind::Other, kDeadlineExceeded),
       "fetch.versionList.noAnswer"},
      {"stalled body", netclient::kStalled, "fetch.versionList.noAnswer"},
      {"signature timed out",
       Errorf("fetching the signature for %s: %w", kURL, network("context deadline exceeded", Kind::Other,
                                                                  kDeadlineExceeded)),
       "fetch.versionList.noAnswer"},
      {"status", netclient::StatusError(503, kURL), "fetch.versionList.serverError", 503},
      {"signature missing",
       Errorf("fetching the signature for %s: %w", kURL, netclient::StatusError(404, kURL + ".sig")),
       "fetch.versionList.serverError", 404},
      {"certificate",
       network("tls: cannot verify the certificate for updates.example: unable to get local issuer certificate",
               Kind::Certificate),
       "fetch.versionList.untrusted"},
      {"signature refused",
       Error::WithPayload(kURL + ": manifest: signature does not match the document", netclient::SignatureRejected{}),
       "fetch.versionList.untrusted"},
      // The words come from the kind, never from the text.
      {"text only", Error("tls: cannot verify the certificate: connection refused, timeout"),
       "fetch.versionList.failed"},
      {"an older manifest refused", Error("the manifest was issued before the one already accepted"),
       "fetch.versionList.failed"},
      {"cancelled", Errorf("Get %q: %w", kURL, kCancelled), "fetch.versionList.cancelled"},
  };
  for (const Case& c : cases) {
    const ManifestFailure got = DescribeManifestFailure(fromFetch(c.err));
    EXPECT_EQ(got.key, c.key) << c.name;
    EXPECT_EQ(got.status, c.status) << c.name;
  }
}

}  // namespace
}  // namespace vxo::updater
