/*
 * Runs document fetches and streamed downloads against HTTPS servers on the loopback address, then
 * checks results, errors, request counts and log lines. Publisher holds the signing seed and the
 * server; a test sets replies by path, makes a fetch and then reads the log and the hit counters.
 * The fixture's own client exists before a test body starts, so a test that needs other settings
 * sets `tune` first and then builds a second client. Expected waits are exact because the random
 * number that spreads them is fixed, which makes the usual pauses 20, 60 and 180 ms.
 */
#include "netclient/fetch.h"

#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "base/fmt.h"
#include "netclient/test_client.h"
#include "signer.h"
#include "support/https_server.h"
#include "support/ports.h"

namespace vxo::netclient {
namespace {

using namespace std::chrono_literals;
using testing::Count;
using vxo::testing::HttpsServer;
using Reply = HttpsServer::Reply;

// Parent of the one cancellable context below. Nothing cancels this one, so calls given it end
// through their own limits.
const Context bg = Context::Background();

// A server publishing signed documents with a fresh key, and a client that trusts it.
struct Publisher : testing::Fixture {
  // Declared before `client`, whose initializer derives the trusted public key from it; members
  // are initialized in this order. A fresh seed per Publisher means a signature made by one is
  // refused by the client of another.
  std::string seed = publish::GenerateSeed().value();
  HttpsServer server{ca.Issue({"127.0.0.1"})};
  std::unique_ptr<Client> client = Trusting(publish::PublicKeyOf(seed).value());

  // Signs the exact bytes of `doc`, so one changed byte in the served body breaks the match. The
  // result is hex text with a closing newline, which the client has to tolerate.
  std::string Sig(const std::string& doc) { return publish::Hex(publish::Sign(seed, doc).value()) + "\n"; }
  // Publishes `doc` at `path` with its signature.
  void Publish(const std::string& path, const std::string& doc, std::string contentType = "application/json") {
    // `contentType` applies to the document alone. The signature stays text/plain, so a test of a
    // wrong type varies one thing only.
    server.Serve(path, {.body = doc, .contentType = contentType});
    server.Serve(path + ".sig", {.body = Sig(doc), .contentType = "text/plain"});
  }
};

const std::string kManifest =
    R"({"version_list":[{"type":"en","selectable":true,"versions":[{"version":"1","url":"https://u.invalid/1.json","release":"live"}]}]})";
// A SHA-512 hash is 64 bytes, hence 128 hex digits. No file is downloaded in these tests, so the
// digits need not match any content.
const std::string kFiles =
    R"({"files_list":[{"path":"a.txt","size":1,"hash":[{"type":"SHA-512","value":")" + std::string(128, 'A') +
    R"("}],"sources":[{"url":"https://u.invalid/a"}]}]})";

TEST(Fetch, ManifestFailoverSkipsPlainHTTP) {
  Publisher p;
  p.Publish("/manifest.json", kManifest);
  // The plain HTTP address comes first, so success proves that the walk went on to the second
  // address after the warning.
  auto m = FetchManifest(*p.client, bg, {"http://127.0.0.1:1/manifest.json", p.server.URL("/manifest.json")}, 5s);
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(m->Entries[0].Type, "en");
  std::string log = p.Log();
  EXPECT_EQ(Count(log, "WARN: skipping a manifest URL that is not HTTPS url=http://127.0.0.1:1/manifest.json"), 1);
  EXPECT_EQ(Count(log, "manifest loaded url=" + p.server.URL("/manifest.json") + " entries=1"), 1);

  // An empty list has its own message, without the "could not load the manifest" prefix that
  // joined failures carry.
  EXPECT_EQ(FetchManifest(*p.client, bg, {}, 5s).error().Message(), "no manifest URL is configured");
}

// Addresses written relative to a document are resolved against the address it was
// fetched from, once its signature (over the bytes as served) has been checked.
TEST(Fetch, RelativeAddressesAreResolvedAgainstTheDocument) {
  Publisher p;
  // A relative address replaces the last path segment and keeps its query: against
  // /game/manifest.json this becomes /game/1/files_list.json?rev=2.
  const std::string manifest =
      R"({"version_list":[{"type":"en","versions":[{"version":"1","url":"1/files_list.json?rev=2"}]}]})";
  // The first source is relative to the list's directory, /game/1/, and its %20 must survive
  // unchanged. The second starts with a slash, so it is resolved from the server's root.
  const std::string files = R"({"files_list":[{"path":"a.txt","size":1,"hash":[{"type":"SHA-512","value":")" +
                            std::string(128, 'A') + R"("}],"sources":[{"url":"files/a%20b.txt"},{"url":"/top/a"}]}]})";
  p.Publish("/game/manifest.json", manifest);
  // Published without the query that the fetched address carries. The signature is therefore found
  // at /game/1/files_list.json.sig, with the suffix on the path and not after "?rev=2".
  p.Publish("/game/1/files_list.json", files);
  auto m = FetchManifest(*p.client, bg, {p.server.URL("/game/manifest.json")}, 5s);
  ASSERT_TRUE(m) << m.error().Message();
  const std::string listURL = m->Entries[0].Versions[0].URL;
  EXPECT_EQ(listURL, p.server.URL("/game/1/files_list.json?rev=2"));

  // Fetches the address exactly as the manifest gave it, so the sources are resolved against an
  // address that was itself the result of resolving.
  auto list = FetchFileList(*p.client, bg, listURL, 5s);
  ASSERT_TRUE(list) << list.error().Message();
  EXPECT_EQ(list->Files[0].Sources[0].URL, p.server.URL("/game/1/files/a%20b.txt"));
  EXPECT_EQ(list->Files[0].Sources[1].URL, p.server.URL("/top/a"));
}

TEST(Fetch, AllAddressesFailingAreJoined) {
  Publisher p;
  p.server.Serve("/gone.json", {.status = 404});
  // The two addresses fail in different ways: the first is refused for its scheme, the second
  // answers 404. The joined message has to hold both, in list order and separated by "; ".
  std::string a = "ftp://mirror.invalid/m.json", b = p.server.URL("/gone.json");
  auto m = FetchManifest(*p.client, bg, {a, b}, 5s);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().Message(), "could not load the manifest: URL \"" + a +
                                     "\" is not HTTPS; the launcher only downloads over HTTPS; " + b +
                                     ": unexpected status 404 for " + b);
  EXPECT_EQ(p.server.Hits("/gone.json"), 4);  // four attempts, then the next address
}

TEST(Fetch, RetriesOnTheOneThreeNineSchedule) {
  Publisher p;
  Reply busy{.status = 503};
  // Replies are used up in order: three 503 answers, then the document. Four attempts are the most
  // one address gets, so this succeeds on the last one.
  p.server.Script("/files.json", {busy, busy, busy, {.body = kFiles}});
  p.server.Serve("/files.json.sig", {.body = p.Sig(kFiles)});
  // Each wait is also said to the caller's hook, as it begins.
  std::vector<std::string> said;
  // Has to be set before Trusting builds the client below; `p.client` already exists and would not
  // see it.
  p.tune = [&](Settings& s) {
    s.onRetry = [&](const Retry& r) {
      // The Retry holds a view of the address and a reference to the error, so the hook turns them
      // into text of its own instead of keeping them.
      said.push_back(Sprintf("%s %d/%d %v %d", r.url, r.failed, r.attempts, r.in, StatusCodeOf(r.error)));
    };
  };
  auto client = p.Trusting(publish::PublicKeyOf(p.seed).value());
  auto start = std::chrono::steady_clock::now();
  auto list = FetchFileList(*client, bg, p.server.URL("/files.json"), 5s);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(list) << list.error().Message();
  EXPECT_EQ(list->Files[0].Path, "a.txt");
  EXPECT_EQ(p.server.Hits("/files.json"), 4);
  // Only a lower bound: a loaded machine may take longer, but finishing sooner would mean that a
  // pause was skipped.
  EXPECT_GE(took, 260ms);  // 20 + 60 + 180
  std::string log = p.Log();
  EXPECT_EQ(Count(log, "WARN: retrying a failed fetch"), 3);
  EXPECT_EQ(Count(log, "attempt=1 in=20ms"), 1);
  EXPECT_EQ(Count(log, "attempt=2 in=60ms"), 1);
  EXPECT_EQ(Count(log, "attempt=3 in=180ms"), 1);
  const std::string url = p.server.URL("/files.json");
  // The hook is given the failed attempts out of the total, the coming wait and the error that
  // caused it. Three entries for four attempts: the last attempt succeeds, so no wait follows it.
  EXPECT_EQ(said, (std::vector<std::string>{url + " 1/4 20ms 503", url + " 2/4 60ms 503", url + " 3/4 180ms 503"}));
}

// A busy server's Retry-After (503, 429) is waited out before the next attempt, spread
// upward, at most a minute; one that cannot be read leaves the usual pause. The waits go
// through the client's seam, so nothing here waits for real.
TEST(Fetch, ABusyServerIsWaitedOut) {
  using H = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    int status;
    H headers;
    std::chrono::milliseconds wait;  // with the spread's random number fixed at its middle
  };
  // With the random number at its middle, a wait the server asked for grows by a tenth. In the
  // date row, 08:50:07 less 08:49:37 is 30 s, which gives 33 s. Rows that expect 20 ms fall back
  // to the first usual pause. 3600 is read and capped, while 9999999 counts as unreadable and is
  // not capped.
  const Case cases[] = {
      {503, {{"Retry-After", "7"}}, 7700ms},  // 7 s, and a tenth above
      // A date counts from the answer's own Date, whatever the machine's clock says.
      {429, {{"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}, {"Retry-After", "Sun, 06 Nov 1994 08:50:07 GMT"}}, 33s},
      {503, {{"Retry-After", "3600"}}, 66s},  // capped at 60 s, then spread
      {503, {{"Retry-After", "soon"}}, 20ms},
      {503, {{"Retry-After", "-3"}}, 20ms},
      {503, {{"Retry-After", "9999999"}}, 20ms},
      {500, {{"Retry-After", "7"}}, 20ms},  // only a busy server is asked
  };
  for (const Case& c : cases) {
    // Names the row by its last header, so Retry-After has to stay last in the rows above.
    SCOPED_TRACE(Sprintf("%d %v", c.status, c.headers.back().second));
    // A new server and log for each row, so the hit count and the log count below start from
    // nothing.
    Publisher p;
    std::vector<std::chrono::milliseconds> waited, said;
    p.tune = [&](Settings& s) {
      // Replaces the real wait. Returning nullopt says that the wait ran its full time, so the
      // next attempt follows at once.
      s.retryWait = [&](const Context&, std::chrono::milliseconds d) -> std::optional<Error> {
        waited.push_back(d);
        return std::nullopt;
      };
      s.onRetry = [&](const Retry& r) { said.push_back(r.in); };
    };
    auto client = p.Trusting(publish::PublicKeyOf(p.seed).value());
    p.server.Script("/files.json", {{.status = c.status, .headers = c.headers}, {.body = kFiles}});
    p.server.Serve("/files.json.sig", {.body = p.Sig(kFiles)});
    auto list = FetchFileList(*client, bg, p.server.URL("/files.json"), 5s);
    ASSERT_TRUE(list) << list.error().Message();
    EXPECT_EQ(p.server.Hits("/files.json"), 2);
    // The wait carried out, the one told to the hook and the one logged must be the same value,
    // spread included.
    EXPECT_EQ(waited, std::vector{c.wait});
    EXPECT_EQ(said, std::vector{c.wait});
    EXPECT_EQ(Count(p.Log(), Sprintf("retrying a failed fetch url=%s attempt=1 in=%v", p.server.URL("/files.json"),
                                     c.wait)),
              1);
  }
}

// A signature that the server is too busy to send is waited for like the document.
TEST(Fetch, ABusySignatureIsWaitedOut) {
  Publisher p;
  std::vector<std::chrono::milliseconds> waited;
  p.tune = [&](Settings& s) {
    s.retryWait = [&](const Context&, std::chrono::milliseconds d) -> std::optional<Error> {
      waited.push_back(d);
      return std::nullopt;
    };
  };
  auto client = p.Trusting(publish::PublicKeyOf(p.seed).value());
  p.server.Serve("/files.json", {.body = kFiles});
  // 12 s and a tenth above make the 13.2 s expected below. The document itself is served at once,
  // so the single wait belongs to the signature.
  p.server.Script("/files.json.sig", {{.status = 503, .headers = {{"Retry-After", "12"}}}, {.body = p.Sig(kFiles)}});
  ASSERT_TRUE(FetchFileList(*client, bg, p.server.URL("/files.json"), 5s));
  EXPECT_EQ(waited, std::vector<std::chrono::milliseconds>{13200ms});
}

// Cancelling ends a minute's wait at once, with the cancellation.
TEST(Fetch, CancellingEndsALongRetryAfterWait) {
  Publisher p;
  // Atomic because the hook sets it on the fetching thread while the cancelling thread reads it.
  std::atomic<bool> waiting{false};
  // The hook runs right before the wait, so the flag marks the moment from which cancelling hits
  // the wait and not the request.
  p.tune = [&](Settings& s) { s.onRetry = [&](const Retry&) { waiting = true; }; };
  auto client = p.Trusting(publish::PublicKeyOf(p.seed).value());
  p.server.Serve("/files.json", {.status = 503, .headers = {{"Retry-After", "60"}}});
  auto [ctx, cancel] = Context::WithCancel(bg);
  std::thread canceller([&, cancel = cancel] {
    // Gives up after 2000 rounds of 5 ms, about 10 s, so a hook that is never called cannot hang
    // the test.
    for (int i = 0; i < 2000 && !waiting; ++i) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(50ms);  // well into the wait
    cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto list = FetchFileList(*client, ctx, p.server.URL("/files.json"), 5s);
  auto took = std::chrono::steady_clock::now() - start;
  // Joined before the first ASSERT, which may return from the test: destroying a thread that is
  // still joinable ends the process.
  canceller.join();
  ASSERT_FALSE(list);
  EXPECT_TRUE(Is(list.error(), kCancelled)) << list.error().Message();
  // Well above the 10 s or so that the cancelling thread can take, and well below the full wait of
  // 66 s.
  EXPECT_LT(took, 30s);  // not the minute asked for
  EXPECT_EQ(p.server.Hits("/files.json"), 1);
  // 60 s and a tenth above is 66 s, written as 1m6s.
  EXPECT_EQ(Count(p.Log(), "attempt=1 in=1m6s"), 1);
}

TEST(Fetch, SignatureProblemsNameTheirStep) {
  Publisher p;
  p.server.Serve("/nosig.json", {.body = kFiles});
  p.server.Serve("/nosig.json.sig", {.status = 404});
  auto missing = FetchFileList(*p.client, bg, p.server.URL("/nosig.json"), 5s);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "fetching the signature for " + p.server.URL("/nosig.json") +
                                           ": unexpected status 404 for " + p.server.URL("/nosig.json.sig"));
  // A missing signature goes through the same four attempts as a missing document.
  EXPECT_EQ(p.server.Hits("/nosig.json.sig"), 4);

  p.server.Serve("/stray.json", {.body = kFiles});
  std::string sig = p.Sig(kFiles);
  // Puts a character that is no hex digit in place of one that is. The length stays the same, so
  // the decoding fails on the character itself.
  sig[10] = 'x';
  p.server.Serve("/stray.json.sig", {.body = sig});
  auto stray = FetchFileList(*p.client, bg, p.server.URL("/stray.json"), 5s);
  ASSERT_FALSE(stray);
  EXPECT_TRUE(stray.error().Message().starts_with("the signature for " + p.server.URL("/stray.json") +
                                                  " is not valid hex: "))
      << stray.error().Message();

  // The added space leaves the JSON valid and with the same meaning. Only a check over the raw
  // bytes can refuse it.
  p.server.Serve("/forged.json", {.body = kFiles + " "});
  p.server.Serve("/forged.json.sig", {.body = p.Sig(kFiles)});
  auto forged = FetchFileList(*p.client, bg, p.server.URL("/forged.json"), 5s);
  ASSERT_FALSE(forged);
  EXPECT_EQ(forged.error().Message(),
            p.server.URL("/forged.json") + ": manifest: signature does not match the document");

  // A 200 answer whose body breaks off before its first byte is a reading failure.
  p.server.Serve("/cutsig.json", {.body = kFiles});
  // The headers arrive with status 200, so the error says "reading"; the 404 above never got that
  // far and says "fetching".
  p.server.Serve("/cutsig.json.sig", {.body = p.Sig(kFiles), .stallAfterBytes = 0, .closeEarly = true});
  auto cut = FetchFileList(*p.client, bg, p.server.URL("/cutsig.json"), 5s);
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().Message().starts_with("reading the signature for " + p.server.URL("/cutsig.json") + ": "))
      << cut.error().Message();
}

// A failed fetch says what kind of failure it was, by payload, whatever its wording: no
// connection, a certificate or a signature refused, an error status.
TEST(Fetch, AFailedManifestTellsItsKind) {
  Publisher p;
  p.server.Serve("/forged.json", {.body = kManifest + " "});
  p.server.Serve("/forged.json.sig", {.body = p.Sig(kManifest)});
  p.server.Serve("/busy.json", {.status = 503});
  // A second authority that the client was not given, so the server's certificate is well formed
  // but has no trusted issuer.
  vxo::testing::TestCA other;
  HttpsServer untrusted(other.Issue({"127.0.0.1"}));
  untrusted.Serve("/m.json", {.body = kManifest});
  using Kind = NetworkError::Kind;
  // What the error must carry. The columns are independent: a refused signature or an error status
  // comes without a NetworkError, and a NetworkError comes with status 0.
  struct Case {
    std::string url;
    std::optional<Kind> kind;  // of the NetworkError, nullopt: none
    bool signatureRejected;
    int status;
  };
  const Case cases[] = {
      {"https://127.0.0.1:" + std::to_string(vxo::testing::FreePort()) + "/m.json", Kind::Unreachable, false, 0},
      {untrusted.URL("/m.json"), Kind::Certificate, false, 0},
      {p.server.URL("/forged.json"), std::nullopt, true, 0},
      {p.server.URL("/busy.json"), std::nullopt, false, 503},
  };
  for (const Case& c : cases) {
    auto m = FetchManifest(*p.client, bg, {c.url}, 5s);
    ASSERT_FALSE(m) << c.url;
    // Looks the payload up through the wrapping that FetchManifest adds. Null means the chain
    // holds none, which the rows with nullopt expect.
    const NetworkError* network = As<NetworkError>(m.error());
    EXPECT_EQ(network ? std::optional(static_cast<int>(network->kind)) : std::nullopt,
              c.kind ? std::optional(static_cast<int>(*c.kind)) : std::nullopt)
        << m.error().Message();
    EXPECT_EQ(As<SignatureRejected>(m.error()) != nullptr, c.signatureRejected) << m.error().Message();
    EXPECT_EQ(StatusCodeOf(m.error()), c.status) << m.error().Message();
  }
}

// A bound on all attempts at one address: a server that takes the request and never
// answers is given up at the bound; one that keeps failing is given up as soon as the
// next wait would pass the bound, with its own error rather than the deadline's.
TEST(Fetch, AnAddressIsGivenUpAtItsBound) {
  Publisher p;
  // Three delays allow four attempts, but the second delay alone is longer than the bounds used
  // below, so no address here gets past two.
  p.tune = [](Settings& s) { s.timing.retryDelays = {20ms, 30s, 30s}; };
  auto client = p.Make(p.ca.CertPem(), "", false, publish::PublicKeyOf(p.seed).value());
  std::atomic<bool> release{false};
  p.server.Handle("/silent.json", [&](const HttpsServer::Request&) {
    // Holds the request without answering until `release` is set, or for 1000 rounds of 10 ms,
    // about 10 s, at most.
    for (int i = 0; i < 1000 && !release.load(); ++i) std::this_thread::sleep_for(10ms);
    return Reply{.status = 503};
  });
  // The last argument bounds all attempts at the address together. At 300 ms it ends the fetch
  // long before the handler would let go.
  auto silent = FetchManifest(*client, bg, {p.server.URL("/silent.json")}, 5s, 300ms);
  // Set before the assertions, so the handler stops waiting even when one of them leaves the test.
  release = true;
  ASSERT_FALSE(silent);
  EXPECT_TRUE(Is(silent.error(), kDeadlineExceeded)) << silent.error().Message();
  EXPECT_EQ(p.server.Hits("/silent.json"), 1);

  p.server.Serve("/busy.json", {.status = 503});
  // The first 503 is followed by the 20 ms wait and a second attempt. The next wait of 30 s would
  // pass the 5 s bound, so the 503 is returned at once.
  auto busy = FetchManifest(*client, bg, {p.server.URL("/busy.json")}, 5s, 5s);
  ASSERT_FALSE(busy);
  EXPECT_EQ(StatusCodeOf(busy.error()), 503) << busy.error().Message();
  EXPECT_FALSE(Is(busy.error(), kDeadlineExceeded)) << busy.error().Message();
  EXPECT_EQ(p.server.Hits("/busy.json"), 2);  // the 30 s wait is never begun
  // The wait that does not fit is not announced either: one retry line for two attempts.
  EXPECT_EQ(Count(p.Log(), "WARN: retrying a failed fetch url=" + p.server.URL("/busy.json")), 1);
}

TEST(Fetch, WrongContentTypeIsParsedWithAWarning) {
  Publisher p;
  // The signature is correct, so the content type is the only thing out of order, and it costs a
  // warning but not the fetch.
  p.Publish("/plain.json", kFiles, "text/plain");
  ASSERT_TRUE(FetchFileList(*p.client, bg, p.server.URL("/plain.json"), 5s));
  EXPECT_EQ(Count(p.Log(), "WARN: a JSON document was served with an unexpected content type; parsing it anyway "
                           "url=" + p.server.URL("/plain.json") + " contentType=text/plain"),
            1);

  // Said when the headers arrive, even when the body then fails.
  p.server.Serve("/cut.json", {.body = kFiles, .contentType = "text/html", .stallAfterBytes = 0, .closeEarly = true});
  ASSERT_FALSE(FetchFileList(*p.client, bg, p.server.URL("/cut.json"), 5s));
  // One warning per attempt: the broken body makes all four attempts fail, and each of them
  // received headers first.
  EXPECT_EQ(Count(p.Log(), "unexpected content type; parsing it anyway url=" + p.server.URL("/cut.json") +
                               " contentType=text/html"),
            4);
}

TEST(Fetch, ADocumentThatStopsArrivingIsRetried) {
  Publisher p;
  // The first reply sends 5 bytes and then goes quiet with the connection still open, so only the
  // stall limit can end it. The second reply is whole.
  p.server.Script("/slow.json", {{.body = kFiles, .stallAfterBytes = 5}, {.body = kFiles}});
  p.server.Serve("/slow.json.sig", {.body = p.Sig(kFiles)});
  ASSERT_TRUE(FetchFileList(*p.client, bg, p.server.URL("/slow.json"), 5s));
  EXPECT_EQ(Count(p.Log(), "WARN: a JSON document stopped arriving part way through; giving up on this attempt"), 1);
}

TEST(Download, StallsAfterTheHeadersTripOnce) {
  Publisher p;
  // Announces 1000 bytes and stops after 100, without closing the connection.
  p.server.Serve("/big.bin", {.body = std::string(1000, 'x'), .contentType = "application/octet-stream",
                              .stallAfterBytes = 100});
  std::string got;
  auto r = Download(*p.client, bg, p.server.URL("/big.bin"), [&](std::string_view c) -> Result<void> {
    got.append(c);
    return {};
  });
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().SameAs(kStalled)) << r.error().Message();
  // Bytes that came before the stall have already been handed to the reader and are not taken
  // back, so a caller must expect a partial file after kStalled.
  EXPECT_EQ(got.size(), 100u);
  EXPECT_EQ(Count(p.Log(), "WARN: download stalled, aborting so it can be retried url=" + p.server.URL("/big.bin") +
                               " idle=1s"),
            1);
}

TEST(Download, ClosedEarlyOrStoppedByTheReaderNeverStalls) {
  Publisher p;
  // Closing after 100 bytes is a broken transfer that is noticed at once, so it must not be
  // reported as a stall.
  p.server.Serve("/cut.bin", {.body = std::string(1000, 'x'), .stallAfterBytes = 100, .closeEarly = true});
  auto cut = Download(*p.client, bg, p.server.URL("/cut.bin"), [](std::string_view) -> Result<void> { return {}; });
  ASSERT_FALSE(cut);
  EXPECT_FALSE(Is(cut.error(), kStalled));

  p.server.Serve("/long.bin", {.body = std::string(1 << 20, 'y')});
  // The reader's own error has to be found again in the result, so a local failure can be told
  // from one of the network.
  const Error full("disk full");
  auto stopped = Download(*p.client, bg, p.server.URL("/long.bin"), [&](std::string_view) -> Result<void> {
    return Fail(full);
  });
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(Is(stopped.error(), full));

  // The last argument is the most bytes the body may have. The 1 MiB body goes past 1000, and the
  // reader's success does not matter.
  auto tooMuch =
      Download(*p.client, bg, p.server.URL("/long.bin"), [](std::string_view) -> Result<void> { return {}; }, 1000);
  ASSERT_FALSE(tooMuch);
  EXPECT_NE(tooMuch.error().Message().find("more than the expected 1000 bytes"), std::string::npos);

  std::this_thread::sleep_for(1100ms);  // past the stall limit: nothing may trip late
  EXPECT_EQ(Count(p.Log(), "download stalled"), 0);
}

// A download asked for from byte 10 of 100 with If-Range "e": what each answer is taken for.
TEST(Download, FromAnOffsetTakesOnlyTheMatchingRest) {
  Publisher p;
  using H = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    int status;
    H headers;
    std::optional<Body> body;  // nullopt: kRangeUnusable
    std::string validator = {};
  };
  // Bytes 10 to 99 of a 100-byte file, 90 in all.
  const std::string rest(90, 'r');
  // A 206 is taken only if its range starts at 10, runs to 99 and names a total of 100, with no
  // content coding and no differing ETag. In the 200 row the ETag is weak and cannot vouch for
  // exact bytes, so Last-Modified becomes the validator.
  const Case cases[] = {
      {"the rest", 206, {{"Content-Range", "bytes 10-99/100"}, {"ETag", "\"e\""}}, Body::Rest, "\"e\""},
      {"the whole file", 200, {{"ETag", "W/\"weak\""}, {"Last-Modified", "Tue, 15 Dec 2026 09:30:00 GMT"}},
       Body::Whole, "Tue, 15 Dec 2026 09:30:00 GMT"},
      {"another start", 206, {{"Content-Range", "bytes 0-99/100"}}, std::nullopt},
      {"another total", 206, {{"Content-Range", "bytes 10-199/200"}}, std::nullopt},
      {"not to the end", 206, {{"Content-Range", "bytes 10-49/100"}}, std::nullopt},
      {"no Content-Range", 206, {}, std::nullopt},
      {"a content coding", 206, {{"Content-Range", "bytes 10-99/100"}, {"Content-Encoding", "gzip"}}, std::nullopt},
      {"another ETag", 206, {{"Content-Range", "bytes 10-99/100"}, {"ETag", "\"f\""}}, std::nullopt},
      {"not satisfiable", 416, {{"Content-Range", "bytes */100"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the reply at the same path for each row. The 200 row sends the same 90 bytes: the
    // test checks that they are passed on, not that they form a whole file.
    p.server.Serve("/f.bin", {.status = c.status, .body = c.status == 416 ? "" : rest, .headers = c.headers,
                              .contentType = "application/octet-stream"});
    std::optional<Body> seen;
    std::string validator, got;
    // The first callback learns how the answer was taken and its validator, so the caller can
    // choose to append or start over; the second receives the bytes.
    auto r = DownloadFrom(
        *p.client, bg, p.server.URL("/f.bin"), {.from = 10, .total = 100, .validator = "\"e\""},
        [&](Body b, const std::string& v) -> Result<void> {
          seen = b;
          validator = v;
          return {};
        },
        [&](std::string_view chunk) -> Result<void> {
          got.append(chunk);
          return {};
        });
    // A refused answer must fail before the body reaches the second callback, or foreign bytes
    // would be appended to a partial file.
    if (!c.body) {
      ASSERT_FALSE(r);
      EXPECT_TRUE(Is(r.error(), kRangeUnusable)) << r.error().Message();
      EXPECT_EQ(got, "") << "no byte of an unusable answer reaches the file";
      continue;
    }
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(seen, c.body);
    EXPECT_EQ(validator, c.validator);
    EXPECT_EQ(got, rest);
    // The range is left open at the end, so the total the caller expects is checked against the
    // answer's Content-Range.
    EXPECT_EQ(p.server.LastHeader("/f.bin", "Range"), "bytes=10-");
    EXPECT_EQ(p.server.LastHeader("/f.bin", "If-Range"), "\"e\"");
  }
}

}  // namespace
}  // namespace vxo::netclient
