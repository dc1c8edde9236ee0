// Downloading: every file from its sources in order, in passes with growing pauses,
// each attempt into a fresh temporary file beside the target that replaces the target
// only after its size and SHA-512 are right.
#include "updater/download.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <thread>

#include "base/filepath.h"
#include "base/fmt.h"
#include "guard/guard.h"
#include "hashutil/hashutil.h"
#include "netclient/fetch.h"
#include "platform/temp_file.h"
#include "updater/speed.h"
#include "updater/workspace.h"
#include "updater/xz.h"

namespace vxo::updater {

namespace {

// The phase's speed and its installed bytes so far (for Reporter::Report).
struct PhaseSpeed : SpeedTracker {
  std::atomic<int64_t> written{0};
  std::function<void()> report;
};

// Room for "." + up to 10 digits + ".part" after a target's name.
constexpr size_t kTempSuffixBytes = 16;

std::string randomDigits() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return std::to_string(rng() % 10000000000ull);
}

// The start of the target's temporary names: its name, cut (at a character boundary)
// where a long name would leave no room for the suffix.
std::string tempStem(std::string_view name) { return platform::FitName(name, kTempSuffixBytes); }

// "<stem>.<digits>.part": a temporary name made for a target with this stem.
bool isTempOf(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem) || !name.substr(stem.size()).starts_with(".") || !name.ends_with(".part")) {
    return false;
  }
  std::string_view digits = name.substr(stem.size() + 1, name.size() - stem.size() - 1 - 5);
  if (digits.empty() || digits.size() > 10) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The run-wide claim on a download's temporary name: taken before the file is made, so
// that no other worker's clean-up removes it, and given up once the file is gone or in
// place.
class TempClaim {
 public:
  TempClaim(Workspace& ws, const platform::Folder& folder) : ws_(ws), folder_(folder) {}
  ~TempClaim() { release(); }
  TempClaim(const TempClaim&) = delete;
  TempClaim& operator=(const TempClaim&) = delete;

  // A fresh "<stem>.<digits>.part", claimed; the name tried before is given up.
  std::string Next(const std::string& stem) {
    release();
    std::string name = stem + "." + randomDigits() + ".part";
    rel_ = filepath::Join({folder_.Path(), name});
    ws_.Claim(rel_);
    return name;
  }

 private:
  void release() {
    if (!rel_.empty()) ws_.Release(rel_);
    rel_.clear();
  }

  Workspace& ws_;
  const platform::Folder& folder_;
  std::string rel_;
};

void removeStaleParts(Workspace& ws, const platform::Folder& folder, std::string_view name) {
  const std::string stem = tempStem(name);
  auto names = folder.Names();
  if (!names) return;
  for (const std::string& n : *names) {
    if (!isTempOf(n, stem)) continue;
    // A published file named like a leftover, or another download's live file, stays.
    std::string rel = filepath::Join({folder.Path(), n});
    if (ws.published.contains(rel) || ws.InUse(rel)) continue;
    (void)folder.Remove(n);
  }
}

vxo::Result<int64_t> downloadOne(const RunContext& run, const Context& ctx, Workspace& ws,
                                 const manifest::Source& source, PhaseSpeed& speed, const manifest::File& f) {
  auto folder = ws.tree.OpenFolder(filepath::Dir(f.Path), true);
  if (!folder) return Fail(folder);
  const std::string name = filepath::Base(f.Path);

  // More bytes than published can never become the right file. An xz source is held to
  // its published size (or, where none is published, to what xz can add to the file).
  const int64_t compressedCap = !source.IsXZ() ? -1 : source.Size > 0 ? source.Size : f.Size + f.Size / 64 + 65536;
  auto oversize = [&](int64_t got, int64_t expected) {
    return Error::WithPayload(Sprintf("%s: got %d bytes, expected %d", f.Path, got, expected),
                              CorruptData{.oversize = true});
  };

  // Decompressed bytes pass the digest and go to the temporary file, which is made
  // once the response starts arriving.
  hashutil::Hasher hash;
  int64_t written = 0, received = 0;
  TempClaim claim(ws, *folder);
  std::optional<platform::TempFile> temp;  // removed on every way out but the commit
  struct TakeBack {  // the phase's byte count forgets a failed attempt
    PhaseSpeed& speed;
    int64_t& written;
    bool kept = false;
    ~TakeBack() {
      if (!kept) speed.written.fetch_sub(written);
    }
  } takeBack{speed, written};
  auto writePlain = [&](std::string_view bytes) -> vxo::Result<void> {
    int64_t total = written + static_cast<int64_t>(bytes.size());
    if (total > f.Size) return Fail(oversize(total, f.Size));
    hash.Write(bytes);
    written = total;
    speed.written.fetch_add(static_cast<int64_t>(bytes.size()));
    if (speed.report) speed.report();
    return temp->Write(bytes);
  };
  std::unique_ptr<XZDecoder> xz;
  if (source.IsXZ()) {
    auto dec = XZDecoder::Create(writePlain);
    if (!dec) return Fail(Errorf("%s: opening the compressed stream: %w", f.Path, dec.error()));
    xz = std::move(*dec);
  }
  auto sink = [&](std::string_view chunk) -> vxo::Result<void> {
    if (!temp) {
      removeStaleParts(ws, *folder, name);
      auto created = platform::TempFile::Create(*folder, name, [&, stem = tempStem(name)] { return claim.Next(stem); });
      if (!created) return Fail(created);
      temp = std::move(*created);
    }
    if (run.options.Limit) {
      if (auto r = run.options.Limit->Take(ctx, static_cast<int64_t>(chunk.size())); !r) return r;
    }
    speed.Add(static_cast<int64_t>(chunk.size()));
    received += static_cast<int64_t>(chunk.size());
    if (compressedCap >= 0 && received > compressedCap) return Fail(oversize(received, compressedCap));
    return xz ? xz->Write(chunk) : writePlain(chunk);
  };
  auto got = netclient::Download(run.client, ctx, source.URL, sink);
  if (got && !temp) got = sink("");  // an empty body: the file is still made
  if (got && xz) got = xz->Finish();
  if (!got) {
    // Errors of our own writing already name the file; transfer errors get its path.
    if (got.error().Message().starts_with(f.Path + ": ")) return Fail(got);
    return Fail(Errorf("%s: %w", f.Path, got.error()));
  }
  if (auto closed = temp->Close(); !closed) return Fail(Errorf("%s: %w", f.Path, closed.error()));
  if (written != f.Size) return Fail(Errorf("%s: got %d bytes, expected %d", f.Path, written, f.Size));
  if (!f.MatchesHash(hash.Sum())) return Fail(Errorf("%s: the downloaded file failed its hash check", f.Path));
  auto waited = temp->Commit({.existing = platform::Existing::Force, .lockedWaits = run.timing.replaceWaits});
  if (!waited) {
    if (ErrnoOf(waited.error()) == EISDIR) return Fail(pathConflictError(f.Path));
    return Fail(Errorf("%s: %w", f.Path, waited.error()));
  }
  takeBack.kept = true;
  if (waited->count() > 0) {
    run.log.Info("another program was holding this file open; the install waited for it", "path", f.Path, "waited",
              *waited);
  }
  run.log.Info("downloaded a file", "path", f.Path, "bytes", written, "compressed", source.IsXZ());
  return written;
}

vxo::Result<int64_t> downloadWithRetry(const RunContext& run, const Context& ctx, Workspace& ws, PhaseSpeed& speed,
                                       std::atomic<int>& retrying, const manifest::File& f) {
  if (f.Sources.empty()) return Fail(Errorf("%s: %w", f.Path, kNoSource));
  const int passes = run.options.MaxRetries;
  std::optional<Error> last;
  for (int pass = 1; pass <= passes; ++pass) {
    for (const manifest::Source& source : f.Sources) {
      auto bytes = downloadOne(run, ctx, ws, source, speed, f);
      if (bytes) return bytes;
      if (auto err = ctx.Err()) return Fail(*err);
      Reason reason = Classify(bytes.error());
      run.log.Warn("a download failed", "path", f.Path, "source", source.URL, "attempt", pass, "of", passes, "reason",
                Text(reason), "error", bytes.error());
      if (isPermanent(bytes.error())) {
        run.log.Warn("this failure will not be retried; another attempt cannot change the outcome", "path", f.Path,
                  "reason", Text(reason));
        return Fail(Errorf("downloading %s: %w", f.Path, bytes.error()));
      }
      last = bytes.error();
    }
    if (pass == passes) break;
    auto pause = std::min(run.timing.passPauseStep * (pass - 1), run.timing.passPauseCap);
    if (pause.count() > 0) {
      retrying.fetch_add(1);
      auto cancelled = ctx.Wait(pause);
      retrying.fetch_sub(1);
      if (cancelled) return Fail(*cancelled);
    }
  }
  return Fail(Errorf("downloading %s failed after %d attempts: %w", f.Path, passes, *last));
}

}  // namespace

vxo::Result<void> ensureFreeSpace(const RunContext& run, const std::vector<manifest::File>& files) {
  const Options& o = run.options;
  int64_t required = 0, largest = 0;
  for (const auto& f : files) {
    required += f.Size;
    largest = std::max(largest, f.Size);
  }
  auto available = run.freeSpace(o.Root);
  if (!available) {
    run.log.Warn("could not determine the free space; continuing anyway", "root", o.Root, "error", available.error());
    return {};
  }
  int64_t headroom = largest * std::max(o.DownloadParallelism, 1);
  run.log.Info("checked free space", "required", hashutil::FormatBytes(required), "headroom",
            hashutil::FormatBytes(headroom), "available", hashutil::FormatBytes(static_cast<int64_t>(*available)));
  if (static_cast<int64_t>(*available) < required + headroom) {
    return Fail(Error::WithPayload(run.t("result.noSpace", hashutil::FormatBytes(required)), InsufficientSpace{}));
  }
  return {};
}

std::string downloadStatus(const RunContext& run, int done, int total, int retrying, double rate) {
  std::string text = run.t("download.progress", done, total);
  if (rate > 0) text.append("    (").append(hashutil::FormatSpeed(rate)).append(")");
  if (retrying > 0) text.append(" ").append(run.t("download.retrying", retrying));
  return text;
}

vxo::Result<void> downloadFiles(const RunContext& run, const Context& ctx, Workspace& ws,
                                const std::vector<manifest::File>& files, Downloaded& out) {
  Reporter& r = run.reporter;
  const int n = static_cast<int>(files.size());
  r.Progress(0);
  std::atomic<int> done{0}, retrying{0};
  std::atomic<int64_t> bytes{0};
  PhaseSpeed speed;
  int64_t totalBytes = 0;
  for (const manifest::File& f : files) totalBytes += f.Size;
  speed.report = [&] {
    r.Report({Amounts::Phase::Download, done.load(), n, speed.written.load(), totalBytes});
  };
  r.Status(downloadStatus(run, 0, n, 0, 0));
  speed.report();

  auto [tickCtx, stopTicker] = Context::WithCancel(ctx);
  std::jthread ticker([&, c = tickCtx] {
    guard::Recover(run.log, "download speed ticker", [&] {
      while (!c.Wait(run.timing.speedTick)) {
        speed.sample();
        r.Status(downloadStatus(run, done.load(), n, retrying.load(), speed.Rate()));
      }
    });
  });
  auto pool = forEachFile(run, ctx, run.options.DownloadParallelism, files.size(), [&](const Context& c, size_t i) -> vxo::Result<void> {
    auto written = downloadWithRetry(run, c, ws, speed, retrying, files[i]);
    if (!written) return Fail(written);
    bytes.fetch_add(*written);
    int d = done.fetch_add(1) + 1;
    speed.report();
    r.Progress(static_cast<double>(d) / n);
    r.Status(downloadStatus(run, d, n, retrying.load(), speed.Rate()));
    return {};
  });
  stopTicker();
  ticker.join();
  out.files = done.load();
  out.bytes = bytes.load();
  if (!pool) return Fail(pool);
  r.Status(run.t("download.succeeded"));
  return {};
}

}  // namespace vxo::updater
