// Downloading: every file from its sources in order, in passes with growing pauses,
// each attempt into a temporary file beside the target that replaces the target only
// after its size and SHA-512 are right. A plain source's download is kept between
// attempts and runs under a name made from the file's published SHA-512, and the next
// attempt asks the server only for the rest.
#include "updater/download.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <unordered_set>

#include "base/ascii.h"
#include "base/filepath.h"
#include "base/fmt.h"
#include "guard/guard.h"
#include "hashutil/hashutil.h"
#include "netclient/fetch.h"
#include "platform/temp_file.h"
#include "updater/speed.h"
#include "updater/status_text.h"
#include "updater/workspace.h"
#include "updater/xz.h"

namespace vxo::updater {

namespace {

// Room for "." + up to 10 digits + ".part" after a target's name.
constexpr size_t kTempSuffixBytes = 16;
// A kept part's name: "." + this many hex digits of the file's SHA-512 + ".part".
constexpr size_t kPartKeyDigits = 32;
constexpr size_t kPartSuffixBytes = 1 + kPartKeyDigits + 5;
// A kept part not written for this long is given up.
constexpr auto kPartLifetime = std::chrono::hours(24 * 7);

std::string randomDigits() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return std::to_string(rng() % 10000000000ull);
}

// The start of the target's temporary names: its name, cut (at a character boundary)
// where a long name would leave no room for the suffix.
std::string tempStem(std::string_view name) { return platform::FitName(name, kTempSuffixBytes); }

bool allOf(std::string_view s, bool (*pred)(char)) { return std::ranges::all_of(s, pred); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

// Splits "<stem>.<tag>.part" into stem and tag; false for any other name.
bool splitPartName(std::string_view name, std::string_view& stem, std::string_view& tag) {
  if (!name.ends_with(".part")) return false;
  name.remove_suffix(5);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  stem = name.substr(0, dot);
  tag = name.substr(dot + 1);
  return true;
}

// "<stem>.<digits>.part": a temporary name made for one attempt at a target with this stem.
bool isTempOf(std::string_view name, std::string_view stem) {
  std::string_view s, tag;
  return splitPartName(name, s, tag) && s == stem && !tag.empty() && tag.size() <= 10 && allOf(tag, isDigit);
}

// "<stem>.<32 hex digits>.part": a part kept between attempts (keptPartName).
bool isKeptPart(std::string_view name) {
  std::string_view stem, tag;
  return splitPartName(name, stem, tag) && tag.size() == kPartKeyDigits && allOf(tag, isLowerHex);
}

// Where a plain source's download of `f` is kept from one attempt (or run) to the next:
// its name, with the start of its published SHA-512 so that the part of another version
// is never taken for this one. "" when the file has no SHA-512 to name it by.
std::string keptPartName(const manifest::File& f) {
  const std::string digest = f.SHA512();
  if (digest.size() < kPartKeyDigits) return "";
  std::string key = ascii::ToLower(std::string_view(digest).substr(0, kPartKeyDigits));
  return platform::FitName(filepath::Base(f.Path), kPartSuffixBytes) + "." + key + ".part";
}

// Removes what is at a part's name: a file, a link (never what it leads to), a FIFO or
// device, or a folder when it is empty.
vxo::Result<void> removePart(const platform::Folder& folder, const std::string& name) {
  auto gone = folder.Remove(name);
  if (!gone && IsFsError(gone.error(), FsError::IsFolder)) return folder.RemoveFolder(name);
  return gone;
}

bool hasPlainSource(const manifest::File& f) {
  return std::ranges::any_of(f.Sources, [](const manifest::Source& s) { return !s.IsXZ(); });
}

// The run-wide claim on a download's temporary name: taken before the file is made, so
// that no other download takes or removes it, and given up once the file is gone, kept
// or in place.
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
  // Claims this one name; false when another download holds it.
  bool Take(const std::string& name) {
    release();
    std::string rel = filepath::Join({folder_.Path(), name});
    if (!ws_.Claim(rel)) return false;
    rel_ = std::move(rel);
    return true;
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

// The note kept with a part: the source it came from and that answer's validator.
std::string partNote(const std::string& url, const std::string& validator) {
  return validator.empty() ? "" : url + "\n" + validator;
}
std::string validatorFor(const std::string& note, const std::string& url) {
  return note.starts_with(url + "\n") ? note.substr(url.size() + 1) : "";
}

vxo::Result<int64_t> downloadOne(const RunContext& run, const Context& ctx, Workspace& ws,
                                 const manifest::Source& source, PhaseMeter& meter, const manifest::File& f) {
  auto folder = ws.tree.OpenFolder(filepath::Dir(f.Path), true);
  if (!folder) return Fail(folder);
  const std::string name = filepath::Base(f.Path);

  // More bytes than published can never become the right file (a plain source's bytes
  // are held to the file's size as they are written).
  const int64_t compressedCap = source.IsXZ() ? f.MaxTransferred(source) : -1;
  auto oversize = [&](int64_t got, int64_t expected) {
    return Error::WithPayload(Sprintf("%s: got %d bytes, expected %d", f.Path, got, expected),
                              CorruptData{.kind = CorruptData::Kind::Oversize});
  };

  // Decompressed bytes pass the digest and go to the temporary file: the kept part of a
  // plain source, made or taken up now, or a fresh file made once the response starts
  // arriving (an xz source, or a plain one whose kept part another download holds).
  hashutil::Hasher hash;
  int64_t written = 0, received = 0;
  TempClaim claim(ws, *folder);
  std::optional<platform::TempFile> temp;  // a fresh file is removed on every way out but the commit
  struct TakeBack {  // the phase's byte count forgets a failed attempt
    PhaseMeter& meter;
    int64_t& written;
    bool kept = false;
    ~TakeBack() {
      if (!kept && written != 0) meter.Count(-written);
    }
  } takeBack{meter, written};
  auto startOver = [&]() -> vxo::Result<void> {
    hash = hashutil::Hasher();
    meter.Count(-written);
    written = 0;
    return temp->Truncate(0);
  };

  const std::string keptName = keptPartName(f);
  bool kept = !source.IsXZ() && !keptName.empty() && claim.Take(keptName);
  netclient::Resume resume{.total = f.Size};
  // The kept part is taken up now when an earlier attempt left one, else made when the
  // answer starts arriving.
  std::optional<std::string> note;  // for the part: where its bytes come from (partNote)
  auto openKept = [&]() -> vxo::Result<void> {
    auto part = platform::TempFile::Resume(*folder, name, keptName);
    if (!part) return Fail(part);
    temp = std::move(*part);
    if (note) temp->SetNote(*note);
    return {};
  };
  auto there = kept ? folder->Kind(keptName) : vxo::Result<platform::EntryKind>(platform::EntryKind::Missing);
  if (there && *there != platform::EntryKind::Missing && *there != platform::EntryKind::File) {
    // Not a part this launcher wrote, and never written through or into: it goes (a folder
    // only when empty), or this download takes a fresh temporary name and leaves it.
    const std::string rel = filepath::Join({folder->Path(), keptName});
    if (auto gone = removePart(*folder, keptName); gone) {
      run.log.Warn("removed something that is not a file from the place of a partial download", "path", rel);
    } else {
      run.log.Warn("something that is not a file is in the place of a partial download; downloading under another name",
                   "path", rel, "error", gone.error());
      kept = false;
    }
    there = platform::EntryKind::Missing;
  }
  if (!there || *there != platform::EntryKind::Missing) {  // a failed look fails in the open
    if (auto opened = openKept(); !opened) return Fail(Errorf("%s: %w", f.Path, opened.error()));
    auto held = temp->Size();
    if (!held) return Fail(Errorf("%s: %w", f.Path, held.error()));
    if (*held > f.Size) {
      run.log.Warn("a kept partial download is longer than the file; starting it over", "path", f.Path, "bytes",
                   *held, "size", f.Size);
      if (auto r = temp->Truncate(0); !r) return Fail(Errorf("%s: %w", f.Path, r.error()));
    } else if (*held > 0) {
      // The kept bytes pass the digest first, so that it covers the whole file at the end.
      auto read = temp->ReadBack([&](std::string_view bytes) -> vxo::Result<void> {
        if (auto err = ctx.Err()) return Fail(*err);
        hash.Write(bytes);
        return {};
      });
      if (!read) return Fail(Errorf("%s: %w", f.Path, read.error()));
      written = *held;
      meter.Count(written);
      resume.from = *held;
      resume.validator = validatorFor(temp->Note(), source.URL);
    }
  }

  auto writePlain = [&](std::string_view bytes) -> vxo::Result<void> {
    int64_t total = written + static_cast<int64_t>(bytes.size());
    if (total > f.Size) return Fail(oversize(total, f.Size));
    hash.Write(bytes);
    written = total;
    meter.Work(static_cast<int64_t>(bytes.size()));
    return temp->Write(bytes);
  };
  std::unique_ptr<XZDecoder> xz;
  if (source.IsXZ()) {
    auto dec = XZDecoder::Create(writePlain);
    if (!dec) return Fail(Errorf("%s: opening the compressed stream: %w", f.Path, dec.error()));
    xz = std::move(*dec);
  }
  auto sink = [&](std::string_view chunk) -> vxo::Result<void> {
    if (!temp && kept) {
      if (auto opened = openKept(); !opened) return opened;
    } else if (!temp) {
      auto created = platform::TempFile::Create(*folder, name, [&, stem = tempStem(name)] { return claim.Next(stem); });
      if (!created) return Fail(created);
      temp = std::move(*created);
    }
    if (run.options.Limit) {
      if (auto r = run.options.Limit->Take(ctx, static_cast<int64_t>(chunk.size())); !r) return r;
    }
    meter.Received(static_cast<int64_t>(chunk.size()));
    received += static_cast<int64_t>(chunk.size());
    if (compressedCap >= 0 && received > compressedCap) return Fail(oversize(received, compressedCap));
    return xz ? xz->Write(chunk) : writePlain(chunk);
  };
  int64_t continuedFrom = written;  // the kept bytes the file was finished from
  auto onStart = [&](netclient::Body body, const std::string& validator) -> vxo::Result<void> {
    continuedFrom = body == netclient::Body::Rest ? written : 0;
    if (body == netclient::Body::Rest) {
      run.log.Info("continuing a partial download", "path", f.Path, "from", written, "size", f.Size);
    } else if (kept && written > 0) {
      run.log.Info("the server sent the whole file instead of the rest; starting it over", "path", f.Path, "had",
                   written);
      if (auto r = startOver(); !r) return r;
    }
    if (kept) note = partNote(source.URL, validator);
    if (note && temp) temp->SetNote(*note);
    return {};
  };

  vxo::Result<void> got;
  if (kept && written == f.Size && f.Size > 0 && f.MatchesHash(hash.Sum())) {
    // A complete part left by an attempt that stopped before its move: no transfer.
    run.log.Info("a kept partial download is already complete", "path", f.Path);
  } else {
    if (kept && written == f.Size && written > 0) {
      run.log.Warn("a kept partial download has the file's size but other bytes; starting it over", "path", f.Path);
      if (auto r = startOver(); !r) return Fail(Errorf("%s: %w", f.Path, r.error()));
      resume = {.total = f.Size};
    }
    got = netclient::DownloadFrom(run.client, ctx, source.URL, resume, onStart, sink);
    if (!got && resume.from > 0 && Is(got.error(), netclient::kRangeUnusable)) {
      run.log.Warn("the kept partial download cannot be continued from this server; starting it over", "path",
                   f.Path, "error", got.error());
      if (auto r = startOver(); !r) return Fail(Errorf("%s: %w", f.Path, r.error()));
      resume = {.total = f.Size};
      got = netclient::DownloadFrom(run.client, ctx, source.URL, resume, onStart, sink);
    }
  }
  if (got && !temp) got = sink("");  // an empty body: the file is still made
  if (got && xz) got = xz->Finish();
  if (!got) {
    // Bytes that cannot be right are not kept for the next attempt, nor is an empty part.
    if (kept && temp && (written == 0 || As<CorruptData>(got.error()))) temp->Remove();
    // Errors of our own writing already name the file; transfer errors get its path.
    if (got.error().Message().starts_with(f.Path + ": ")) return Fail(got);
    return Fail(Errorf("%s: %w", f.Path, got.error()));
  }
  if (auto closed = temp->Close(); !closed) return Fail(Errorf("%s: %w", f.Path, closed.error()));
  if (written != f.Size) {
    temp->Remove();
    return Fail(Error::WithPayload(Sprintf("%s: got %d bytes, expected %d", f.Path, written, f.Size),
                                   CorruptData{.kind = CorruptData::Kind::SizeMismatch}));
  }
  if (!f.MatchesHash(hash.Sum())) {
    temp->Remove();  // the next attempt downloads it whole
    return Fail(Error::WithPayload(Sprintf("%s: the downloaded file failed its hash check", f.Path),
                                   CorruptData{.kind = CorruptData::Kind::HashMismatch}));
  }
  auto waited = temp->Commit({.existing = platform::Existing::Force, .lockedWaits = run.timing.replaceWaits});
  if (!waited) {
    // A kept part stays: it is whole and checked, and the next attempt only moves it.
    if (IsFsError(waited.error(), FsError::IsFolder)) return Fail(pathConflictError(f.Path));
    return Fail(Errorf("%s: %w", f.Path, waited.error()));
  }
  takeBack.kept = true;
  // The file is whole: a part kept by an earlier attempt at another source is not needed.
  if (!kept && !keptName.empty() && claim.Take(keptName)) (void)folder->Remove(keptName);
  if (waited->count() > 0) {
    run.log.Info("another program was holding this file open; the install waited for it", "path", f.Path, "waited",
              *waited);
  }
  run.log.Info("downloaded a file", "path", f.Path, "bytes", written, "compressed", source.IsXZ(), "continuedFrom",
               continuedFrom);
  return written;
}

// Partial downloads at the start of the phase, in the folders of the target version: a
// kept part this download can continue stays unless it is older than a week; the
// other parts, and what an attempt of an earlier run left under a temporary name of a
// file there, go.
void sweepParts(const RunContext& run, Workspace& ws, const std::vector<manifest::File>& files) {
  std::unordered_set<std::string> wanted;
  for (const manifest::File& f : files) {
    std::string kept = keptPartName(f);
    if (!kept.empty() && hasPlainSource(f)) wanted.insert(filepath::Join({filepath::Dir(f.Path), kept}));
  }
  std::map<std::string, std::unordered_set<std::string>> stems;  // folder -> its files' temporary stems
  for (const std::string& path : ws.published) stems[filepath::Dir(path)].insert(tempStem(filepath::Base(path)));
  const auto oldest = std::chrono::system_clock::now() - kPartLifetime;
  int keptParts = 0, removed = 0;
  for (const auto& [dir, folderStems] : stems) {
    auto folder = ws.tree.OpenFolder(dir, false);
    if (!folder) continue;
    auto names = folder->Names();
    if (!names) continue;
    for (const std::string& n : *names) {
      std::string_view stem, tag;
      if (!splitPartName(n, stem, tag)) continue;
      const bool resumable = isKeptPart(n);
      if (!resumable && !(folderStems.contains(std::string(stem)) && isTempOf(n, stem))) continue;
      // A published file named like a part, or a live download's file, stays.
      const std::string rel = filepath::Join({folder->Path(), n});
      if (ws.published.contains(rel) || ws.InUse(rel)) continue;
      const char* reason = "left by an interrupted attempt";
      auto kind = folder->Kind(n);
      if (kind && *kind != platform::EntryKind::File) {
        reason = "not a file";  // never continued: a folder, a link, a FIFO
      } else if (resumable && wanted.contains(rel)) {
        auto written = folder->ModifiedAt(n);
        if (written && *written >= oldest) {
          run.log.Info("keeping a partial download to continue it", "path", rel);
          ++keptParts;
          continue;
        }
        reason = "older than a week";
      } else if (resumable) {
        reason = "not needed by this update";
      }
      if (auto gone = removePart(*folder, n); !gone) {
        run.log.Warn("could not remove a partial download", "path", rel, "error", gone.error());
        continue;
      }
      run.log.Info("removed a partial download", "path", rel, "reason", reason);
      ++removed;
    }
  }
  if (keptParts + removed > 0) run.log.Info("partial downloads", "kept", keptParts, "removed", removed);
}

vxo::Result<int64_t> downloadWithRetry(const RunContext& run, const Context& ctx, Workspace& ws, PhaseMeter& meter,
                                       std::atomic<int>& retrying, const manifest::File& f) {
  if (f.Sources.empty()) return Fail(Errorf("%s: %w", f.Path, kNoSource));
  const int passes = run.options.MaxRetries;
  std::optional<Error> last;
  for (int pass = 1; pass <= passes; ++pass) {
    for (const manifest::Source& source : f.Sources) {
      auto bytes = downloadOne(run, ctx, ws, source, meter, f);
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
    return Fail(
        Error::WithPayload(run.t("result.noSpace", hashutil::FormatBytes(required)), InsufficientSpace{required}));
  }
  return {};
}

StatusLine downloadStatus(const RunContext& run, int64_t done, int64_t total, int retrying, const std::string& figures) {
  return ComposeStatus(run.t("download.progress", done, total), figures,
                       retrying > 0 ? run.t("download.retrying", retrying) : std::string());
}

vxo::Result<void> downloadFiles(const RunContext& run, const Context& ctx, Workspace& ws,
                                const std::vector<manifest::File>& files, Downloaded& out) {
  const int64_t n = static_cast<int64_t>(files.size());
  sweepParts(run, ws, files);
  std::atomic<int> retrying{0};
  std::atomic<int64_t> bytes{0};
  int64_t totalBytes = 0;
  for (const manifest::File& f : files) totalBytes += f.Size;
  // The bar follows the installed bytes; the rate shown is the network's (compressed
  // bytes as they arrive), the time left comes from the installed bytes' pace.
  PhaseMeter meter(run, ctx,
                   {.phase = Amounts::Phase::Download,
                    .totalFiles = n,
                    .totalBytes = totalBytes,
                    .status = [&](int64_t done, const std::string& figures) {
                      return downloadStatus(run, done, n, retrying.load(), figures);
                    },
                    .showRate = true,
                    .tickerSite = "download speed ticker"});
  meter.Start();
  auto pool = forEachFile(run, ctx, run.options.DownloadParallelism, files.size(), [&](const Context& c, size_t i) -> vxo::Result<void> {
    auto written = downloadWithRetry(run, c, ws, meter, retrying, files[i]);
    if (!written) return Fail(written);
    bytes.fetch_add(*written);
    meter.FileDone();
    return {};
  });
  meter.Stop();
  out.files = static_cast<int>(meter.Files());
  out.bytes = bytes.load();
  if (!pool) return Fail(pool);
  const double seconds = std::chrono::duration<double>(meter.Elapsed()).count();
  run.log.Info("download phase complete", "files", out.files, "bytes", out.bytes, "received", meter.ReceivedBytes(),
               "speed", hashutil::FormatSpeed(seconds > 0 ? static_cast<double>(meter.ReceivedBytes()) / seconds : 0),
               "elapsed", logging::Elapsed(meter.Elapsed()));
  run.reporter.Status(run.t("download.succeeded"));
  return {};
}

}  // namespace vxo::updater
