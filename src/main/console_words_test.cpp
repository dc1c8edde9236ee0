/*
 * Checks the sentences the console prints for a failed or retried fetch, by building errors by
 * hand and comparing whole strings. No network is used: one helper makes an error of a given
 * network kind, another makes the result of a connectivity check that stopped at a chosen step.
 * Two tables feed these to RetryNotice and PlainFetchError, and two single checks at the end cover
 * PlainError. Since the comparison is exact, any change of wording in those functions has to be
 * made here too.
 */
#include "main/console_words.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/context.h"
#include "base/fmt.h"
#include "netclient/fetch.h"

namespace vxo::launcher {
namespace {

using namespace std::chrono_literals;
using netclient::NetworkError;
using Kind = NetworkError::Kind;

// The connect step's codes as each system's diagnosis gives them: errno on Linux, the
// Winsock code on Windows.
#ifdef _WIN32
constexpr int kRefused = 10061, kNoRoute = 10051;  // WSAECONNREFUSED, WSAENETUNREACH
#else
constexpr int kRefused = ECONNREFUSED, kNoRoute = ENETUNREACH;
#endif

// The technical text is the same for every kind and appears in none of the expected sentences, so
// a case passes only if the wording comes from the payload's kind and not from the message.
Error network(Kind kind) {
  return Error::WithPayload("Get \"https://u.example/m.json\": Failed to connect", NetworkError{kind});
}

TEST(ConsoleWords, ARetryIsAnnouncedWithItsCauseWaitAndAttempt) {
  // `failed` counts the attempts already made, while the notice names the one to come: 1 failed
  // gives "attempt 2 of 4".
  struct Case {
    Error err;
    int failed;
    std::chrono::milliseconds in;
    std::string want;
  };
  // The waits also cover how a duration is written: 1500 ms becomes "1.5 s", but 250 ms stays in
  // milliseconds because it is under a second. The last case carries no payload, so it must get
  // the general sentence without its own text showing through.
  const Case cases[] = {
      {network(Kind::Unreachable), 1, 1s,
       "could not reach the update server; trying again in 1 s (attempt 2 of 4)"},
      {netclient::StatusError(503, "https://u.example/m.json"), 2, 3s,
       "the update server answered with error 503; trying again in 3 s (attempt 3 of 4)"},
      {network(Kind::NoAnswer), 3, 9s, "the update server did not answer in time; trying again in 9 s (attempt 4 of 4)"},
      {Error::WithPayload("https://u.example/m.json: signature does not match", netclient::SignatureRejected{}), 1,
       1500ms, "the update server's certificate or signature was not accepted; trying again in 1.5 s (attempt 2 of 4)"},
      {Error("manifest: entry \"en\": no versions"), 1, 250ms,
       "could not fetch a document from the update server; trying again in 250 ms (attempt 2 of 4)"},
  };
  for (const Case& c : cases) {
    // With `attempts` fixed at 4, a case may have at most 3 failures; after a fourth there would
    // be no further attempt to announce.
    const netclient::Retry r{.url = "https://u.example/m.json", .failed = c.failed, .attempts = 4, .in = c.in,
                             .error = c.err};
    EXPECT_EQ(RetryNotice(r), c.want) << c.err.Message();
  }
}

// A connectivity check that passed its steps up to `failed`, which failed with `err`.
netclient::Diagnosis brokeAt(const std::string& url, const std::string& failed, const Error& err) {
  netclient::Diagnosis d;
  d.URL = url;
  // The names are matched as text against `failed`. One that matches no step, like "none" in the
  // table below, gives a check whose five steps all passed and leaves `err` unused; a misspelt
  // name would do the same without any warning.
  for (const char* name : {"parse the URL", "resolve DNS", "connect TCP", "TLS handshake", "HTTPS request"}) {
    if (name == failed) {
      d.Steps.push_back({.Name = name, .Detail = {}, .Err = err, .Took = {}});
      // Steps after the broken one are left out, so the failed step is the last in the list.
      break;
    }
    d.Steps.push_back({.Name = name, .Detail = "fine", .Err = std::nullopt, .Took = {}});
  }
  return d;
}

TEST(ConsoleWords, AVersionListThatCouldNotBeFetchedIsSaidPlainly) {
  const std::string url = "https://updates.example/manifest.json";
  const Error refused = network(Kind::Unreachable);
  // The kind sits one level down, behind %w, as it does in an error that gained context on its way
  // up. The cases using `fetched` therefore also prove that the payload is found through the
  // wrapping.
  const Error fetched = Errorf("could not load the manifest: %s: %w", url, refused);
  // An empty `d` stands for a run in which no check was made; `url` is the address the sentence is
  // expected to name.
  struct Case {
    const char* name;
    Error err;
    std::optional<netclient::Diagnosis> d;
    std::string url, want;
  };
  // The same `fetched` error gives different sentences depending on the check: "was refused" when
  // the connect step failed with kRefused, "was not found" when the name lookup failed, and the
  // vaguer "could not connect" when there was no check. A URL without a port is named with 443,
  // and an IPv6 address keeps its brackets. Cancellation wins over a broken step, and an error
  // without a network cause keeps its own message.
  const Case cases[] = {
      {"refused", fetched, brokeAt("https://127.0.0.1:9/m.json", "connect TCP", ErrnoError("dial tcp 127.0.0.1:9", kRefused)),
       "https://127.0.0.1:9/m.json", "the connection to 127.0.0.1:9 was refused"},
      {"refused over IPv6", fetched, brokeAt("https://[::1]:8443/m.json", "connect TCP", ErrnoError("dial tcp", kRefused)),
       "https://[::1]:8443/m.json", "the connection to [::1]:8443 was refused"},
      {"no route", fetched, brokeAt(url, "connect TCP", ErrnoError("dial tcp", kNoRoute)), url,
       "updates.example:443 cannot be reached from this network"},
      {"a connection that never came", fetched, brokeAt(url, "connect TCP", Error("dial tcp: i/o timeout")), url,
       "could not connect to updates.example:443"},
      {"no such name", fetched, brokeAt(url, "resolve DNS", Error("lookup updates.example: no such host")), url,
       "the name updates.example was not found"},
      {"no TLS", fetched, brokeAt(url, "TLS handshake", Error("tls: wrong version number")), url,
       "a secure connection to updates.example:443 could not be made"},
      // The check found nothing wrong on the way: the fetch's own failure says it.
      {"an error status", Errorf("could not load the manifest: %s: %w", url, netclient::StatusError(404, url)),
       brokeAt(url, "none", Error("")), url, "the server answered with error 404 for " + url},
      {"a refused signature",
       Errorf("could not load the manifest: %w", Error::WithPayload(url + ": bad", netclient::SignatureRejected{})),
       std::nullopt, url, "the signature of " + url + " was not accepted"},
      {"a refused certificate", Errorf("x: %w", network(Kind::Certificate)), std::nullopt, url,
       "the certificate of updates.example was not accepted"},
      {"no answer", Errorf("x: %w", network(Kind::NoAnswer)), std::nullopt, url, "updates.example:443 did not answer in time"},
      {"a reset", Errorf("x: %w", network(Kind::Other)), std::nullopt, url, "the connection to updates.example:443 broke off"},
      {"unreachable, not checked", fetched, std::nullopt, url, "could not connect to updates.example:443"},
      {"cancelled", Errorf("could not load the manifest: %s: %w", url, kCancelled),
       brokeAt(url, "resolve DNS", Errorf("lookup updates.example: %w", kCancelled)), url, "cancelled"},
      // A fetch that was never made: the check's finding is not its cause.
      {"not HTTPS", Error("could not load the manifest: URL \"http://127.0.0.1:1/m.json\" is not HTTPS"),
       brokeAt("http://127.0.0.1:1/m.json", "connect TCP", ErrnoError("dial tcp", kRefused)),
       "http://127.0.0.1:1/m.json", "could not load the manifest: URL \"http://127.0.0.1:1/m.json\" is not HTTPS"},
      {"a refused older manifest", Error("the manifest was issued at 2001-01-01T00:00:00Z, before the one issued at x"),
       std::nullopt, url, "the manifest was issued at 2001-01-01T00:00:00Z, before the one issued at x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainFetchError(c.err, c.url, c.d ? &*c.d : nullptr), c.want) << c.name;
  }
  // Cancellation drops the context in front of it, while any other error, as in the next check, is
  // passed on word for word.
  EXPECT_EQ(PlainError(Errorf("downloading a: %w", kCancelled)), "cancelled");
  EXPECT_EQ(PlainError(Error("a: the downloaded file failed its hash check")),
            "a: the downloaded file failed its hash check");
}

}  // namespace
}  // namespace vxo::launcher
