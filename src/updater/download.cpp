// Downloading: every file from its sources in order, in passes with growing pauses,
// each attempt into a fresh temporary file beside the target that replaces the target
// only after its size and SHA-512 are right.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <thread>

#include "base/filepath.h"
#include "base/fmt.h"
#include "guard/guard.h"
#include "hashutil/hashutil.h"
#include "netclient/fetch.h"
#include "platform/files.h"
#include "updater/speed.h"
#include "updater/updater.h"
#include "updater/xz.h"

namespace vxo::updater {

struct Engine::SpeedTracker : updater::SpeedTracker {};

namespace {

std::string randomDigits() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return std::to_string(rng() % 10000000000ull);
}

// A new, not yet taken "name.<random>.part" beside the target; its descriptor.
vxo::Result<std::pair<std::string, int>> createTemp(const std::string& target) {
  for (int tries = 0;; ++tries) {
    std::string path = target + "." + randomDigits() + ".part";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return std::pair{path, fd};
    if (errno != EEXIST || tries > 100) return Fail(ErrnoError("open " + path, errno));
  }
}

bool isDenied(int e) { return e == EACCES || e == EPERM; }

vxo::Result<void> replaceFileOnce(const std::string& temp, const std::string& target) {
  if (::rename(temp.c_str(), target.c_str()) == 0) return {};
  int err = errno;
  if (!isDenied(err) && err != EEXIST) {
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) return Fail(ErrnoError("rename " + temp, err));
  } else if (::chmod(target.c_str(), 0644) == 0) {
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) return Fail(ErrnoError("remove " + target, errno));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) return Fail(ErrnoError("rename " + temp, errno));
  return {};
}

}  // namespace

void removeStaleParts(const std::string& target) {
  std::string dir = filepath::Dir(target), prefix = filepath::Base(target) + ".";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name.size() > prefix.size() + 5 && name.starts_with(prefix) && name.ends_with(".part")) {
      ::unlinkat(::dirfd(d), e->d_name, 0);
    }
  }
  ::closedir(d);
}

// Moves the verified file into place, riding out a short lock on the target.
vxo::Result<std::chrono::milliseconds> replaceFile(const std::string& temp, const std::string& target,
                                                   const std::vector<std::chrono::milliseconds>& waits) {
  std::chrono::milliseconds waited{0};
  auto r = replaceFileOnce(temp, target);
  for (size_t i = 0; !r && Classify(r.error()) == "locked" && i < waits.size(); ++i) {
    std::this_thread::sleep_for(waits[i]);
    waited += waits[i];
    r = replaceFileOnce(temp, target);
  }
  if (!r) return Fail(r.error());
  return waited;
}

vxo::Result<int64_t> Engine::downloadOne(const Context& ctx, const manifest::Source& source, SpeedTracker& speed,
                                         const Options& o, const manifest::File& f) {
  std::string target = filepath::Join({o.Root, f.Path});
  if (auto made = platform::MkdirAll(filepath::Dir(target)); !made) return Fail(made.error());

  // Decompressed bytes pass the digest and go to the temporary file, which is made
  // once the response starts arriving.
  hashutil::Hasher hash;
  int64_t written = 0;
  std::string temp;
  int fd = -1;
  auto closeTemp = [&] {
    if (fd >= 0) ::close(fd);
    fd = -1;
  };
  auto discard = [&] {
    closeTemp();
    if (!temp.empty()) ::unlink(temp.c_str());
  };
  auto writePlain = [&](std::string_view bytes) -> vxo::Result<void> {
    if (written + static_cast<int64_t>(bytes.size()) > f.Size) {  // a surplus is corrupt: stop here
      return Fail(Errorf("%s: got %d bytes, expected %d", f.Path, written + static_cast<int64_t>(bytes.size()), f.Size));
    }
    hash.Write(bytes);
    written += static_cast<int64_t>(bytes.size());
    return platform::WriteAll(fd, bytes);
  };
  std::unique_ptr<XZDecoder> xz;
  if (source.IsXZ()) {
    auto dec = XZDecoder::Create(writePlain);
    if (!dec) return Fail(Errorf("%s: opening the compressed stream: %w", f.Path, dec.error()));
    xz = std::move(*dec);
  }
  auto sink = [&](std::string_view chunk) -> vxo::Result<void> {
    if (fd < 0) {
      removeStaleParts(target);
      auto created = createTemp(target);
      if (!created) return Fail(created.error());
      std::tie(temp, fd) = *created;
    }
    speed.Add(static_cast<int64_t>(chunk.size()));
    return xz ? xz->Write(chunk) : writePlain(chunk);
  };
  auto got = netclient::Download(client_, ctx, source.URL, sink, source.IsXZ() ? -1 : f.Size);
  if (got && fd < 0) {  // an empty body: the file is still made
    if (auto r = sink(""); !r) got = Fail(r.error());
  }
  if (got && xz) got = xz->Finish();
  if (!got) {
    discard();
    // Errors of our own writing already name the file; transfer errors get its path.
    if (got.error().Message().starts_with(f.Path + ": ")) return Fail(got.error());
    return Fail(Errorf("%s: %w", f.Path, got.error()));
  }
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) {
    Error err = ErrnoError("close " + temp, errno);
    discard();
    return Fail(Errorf("%s: %w", f.Path, err));
  }
  if (written != f.Size) {
    discard();
    return Fail(Errorf("%s: got %d bytes, expected %d", f.Path, written, f.Size));
  }
  if (!f.MatchesHash(hash.Sum())) {
    discard();
    return Fail(Errorf("%s: the downloaded file failed its hash check", f.Path));
  }
  auto waited = replaceFile(temp, target, timing.replaceWaits);
  if (!waited) {
    discard();
    return Fail(Errorf("%s: %w", f.Path, waited.error()));
  }
  if (waited->count() > 0) {
    log_.Info("another program was holding this file open; the install waited for it", "path", f.Path, "waited",
              *waited);
  }
  log_.Info("downloaded a file", "path", f.Path, "bytes", written, "compressed", source.IsXZ());
  return written;
}

vxo::Result<int64_t> Engine::downloadWithRetry(const Context& ctx, SpeedTracker& speed, std::atomic<int>& retrying,
                                               const Options& o, const manifest::File& f) {
  if (f.Sources.empty()) return Fail(Errorf("%s: %w", f.Path, kNoSource));
  const int passes = o.MaxRetries;
  std::optional<Error> last;
  for (int pass = 1; pass <= passes; ++pass) {
    for (const manifest::Source& source : f.Sources) {
      auto bytes = downloadOne(ctx, source, speed, o, f);
      if (bytes) return bytes;
      if (auto err = ctx.Err()) return Fail(*err);
      Reason reason = Classify(bytes.error());
      log_.Warn("a download failed", "path", f.Path, "source", source.URL, "attempt", pass, "of", passes, "reason",
                reason, "error", bytes.error());
      if (reason == "permission" || reason == "no-space" || reason == "locked") {
        log_.Warn("this failure will not be retried; another attempt cannot change the outcome", "path", f.Path,
                  "reason", reason);
        return Fail(Errorf("downloading %s: %w", f.Path, bytes.error()));
      }
      last = bytes.error();
    }
    if (pass == passes) break;
    auto pause = std::min(timing.passPauseStep * (pass - 1), timing.passPauseCap);
    if (pause.count() > 0) {
      retrying.fetch_add(1);
      auto cancelled = ctx.Wait(pause);
      retrying.fetch_sub(1);
      if (cancelled) return Fail(*cancelled);
    }
  }
  return Fail(Errorf("downloading %s failed after %d attempts: %w", f.Path, passes, *last));
}

std::string Engine::downloadStatus(int done, int total, int retrying, double rate, const Options& o) const {
  std::string text = t(o, "download.progress", done, total);
  if (rate > 0) text.append("    (").append(hashutil::FormatSpeed(rate)).append(")");
  if (retrying > 0) text.append(" ").append(t(o, "download.retrying", retrying));
  return text;
}

vxo::Result<void> Engine::downloadFiles(const Context& ctx, const std::vector<manifest::File>& files, Reporter& r,
                                        const Options& o, Downloaded& out) {
  const int n = static_cast<int>(files.size());
  r.Progress(0);
  std::atomic<int> done{0}, retrying{0};
  std::atomic<int64_t> bytes{0};
  SpeedTracker speed;
  r.Status(downloadStatus(0, n, 0, 0, o));

  auto [tickCtx, stopTicker] = Context::WithCancel(ctx);
  std::jthread ticker([&, c = tickCtx] {
    guard::Recover(log_, "download speed ticker", [&] {
      while (!c.Wait(timing.speedTick)) {
        speed.sample();
        r.Status(downloadStatus(done.load(), n, retrying.load(), speed.Rate(), o));
      }
    });
  });
  auto pool = forEach(ctx, o.DownloadParallelism, files.size(), [&](const Context& c, size_t i) -> vxo::Result<void> {
    auto written = downloadWithRetry(c, speed, retrying, o, files[i]);
    if (!written) return Fail(written.error());
    bytes.fetch_add(*written);
    int d = done.fetch_add(1) + 1;
    r.Progress(static_cast<double>(d) / n);
    r.Status(downloadStatus(d, n, retrying.load(), speed.Rate(), o));
    return {};
  });
  stopTicker();
  ticker.join();
  out.files = done.load();
  out.bytes = bytes.load();
  if (!pool) return Fail(pool.error());
  r.Status(t(o, "download.succeeded"));
  return {};
}

}  // namespace vxo::updater
