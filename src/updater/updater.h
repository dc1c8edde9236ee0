// One update run brings the client folder to a published version: plan (incremental
// or full), delete what the version no longer has, hash the local copies in parallel,
// check the free space, download the rest in parallel into verified temporary files,
// and return one result. The engine records nothing itself: the caller records the
// installed version from the Result.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "i18n/i18n.h"
#include "logging/logger.h"
#include "manifest/manifest.h"
#include "updater/rate_limit.h"
#include "netclient/netclient.h"
#include "updater/reason.h"
#include "updater/source_choice.h"

namespace vxo::platform {
class Folder;
class TempFile;
}  // namespace vxo::platform

namespace vxo::updater {

// Puts what a run wrote on the disk, and nothing else: each downloaded file before it
// takes its name (a crash leaves the old file or the whole new one), and once the run
// has succeeded, each folder whose entries it changed (a folder made in it, a file
// renamed into it or deleted from it), once. A run that writes nothing flushes nothing.
class Flusher {
 public:
  virtual ~Flusher() = default;
  [[nodiscard]] virtual vxo::Result<void> File(platform::TempFile& file);
  [[nodiscard]] virtual vxo::Result<void> Folder(const platform::Folder& folder);
};

// The amounts of the phase under way: files handled of all, and bytes (hashed in the
// check, written in the download, counted as installed) of all. Bytes of an attempt
// that failed are taken back.
struct Amounts {
  enum class Phase { Delete, Check, Download };
  Phase phase = Phase::Check;
  int64_t files = 0, totalFiles = 0;
  int64_t bytes = 0, totalBytes = 0;
};

// Receives progress (0..1, or -1 when it cannot be told) and status texts, from
// several tasks at once: implementations must be safe for concurrent calls.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void Progress(double fraction) = 0;
  virtual void Status(const std::string& text) = 0;
  // For callers that show amounts and rates: after every file and every chunk (often;
  // keep it cheap). Ignored by default.
  virtual void Report(const Amounts&) {}
  // A status of the check or download phase, a few times a second: `text` is the file
  // counts with the bytes done, the rate and the time left in the player's units,
  // `counts` the file counts alone (and the retries), for callers that show figures of
  // their own from Report. By default `text` is the status.
  virtual void PhaseStatus(const std::string& text, const std::string& counts) {
    (void)counts;
    Status(text);
  }
  // The run's final message (RunResult::Message), its last report, from the run's task.
  // By default a status like any other; a caller that says the outcome in words of its
  // own leaves it out.
  virtual void FinalStatus(const std::string& message) { Status(message); }
};

class NopReporter final : public Reporter {
 public:
  void Progress(double) override {}
  void Status(const std::string&) override {}
};

struct Options {
  std::string Root;                // the client folder
  manifest::Entry Entry;           // the content type being installed
  manifest::Version Target;        // the version to install
  std::string CurrentVersion;      // the installed version as recorded; empty: none
  bool FullCheck = false;          // inspect every published file
  int DownloadParallelism = 0;     // 6 when below 1
  int HashParallelism = 0;         // 4 when below 1
  int MaxRetries = 0;              // download passes per file; 10 when below 1
  std::chrono::milliseconds JSONTimeout{0};  // 60 s when below 1
  std::string Language;            // "en" when empty
  // The download rate of all workers together; the caller may change it while the
  // update runs. Null: no limit.
  std::shared_ptr<RateLimit> Limit;
  // The kind of source tried first (then zstd, xz, plain).
  Compression PreferredCompression = Compression::Zstd;
  // A file that publishes a chunk index is fetched by its changed chunks where that pays
  // (range requests to its plain source); off: every file is downloaded whole.
  bool ChunkedDownloads = true;

  Options WithDefaults() const;
};

struct RunResult {
  std::string Version;        // the version the folder now holds
  bool VersionChanged = false;
  int Checked = 0;
  int Downloaded = 0;
  int Deleted = 0;
  int64_t BytesDownloaded = 0;
  std::string Message;        // the localised final message
  std::optional<manifest::FileList> Published;
  updater::Reason Reason = updater::Reason::None;
  std::chrono::nanoseconds Duration{0};
  std::optional<Error> Err;

  bool Cancelled() const { return Err && Is(*Err, kCancelled); }
};

// Waits and pauses of a run; tests shrink them.
struct Timing {
  std::chrono::milliseconds passPauseStep{10000};  // pause before pass i+1: (i-1) × step ...
  std::chrono::milliseconds passPauseCap{30000};   // ... at most this
  std::vector<std::chrono::milliseconds> replaceWaits{
      std::chrono::milliseconds(20),  std::chrono::milliseconds(50),  std::chrono::milliseconds(100),
      std::chrono::milliseconds(200), std::chrono::milliseconds(300), std::chrono::milliseconds(400)};
  // The status line of the check and download phases is made this often ...
  std::chrono::milliseconds statusTick{250};
  // ... with rates averaged over the last `rateSpan`, shown once they cover `speedTick`;
  // the time left is shown from `steadyAfter` into the phase.
  std::chrono::milliseconds speedTick{1000};
  std::chrono::milliseconds rateSpan{5000};
  std::chrono::milliseconds steadyAfter{3000};
};

using FreeSpaceFunc = std::function<vxo::Result<uint64_t>(const std::string& folder)>;

class Engine {
 public:
  // `texts` may be null: the message keys themselves are then the texts.
  Engine(netclient::Client& client, logging::Logger log, const i18n::Bundle* texts);

  // Never fails by itself: every failure is inside the result.
  RunResult Run(const Context& ctx, Reporter* reporter, const Options& options);

  Timing timing;
  // Free bytes of the volume holding a folder (the platform's by default).
  FreeSpaceFunc freeSpace;
  // What puts the run's writes on the disk (the platform's flushes by default).
  std::shared_ptr<Flusher> flusher = std::make_shared<Flusher>();

 private:
  netclient::Client& client_;
  logging::Logger log_;
  const i18n::Bundle* texts_;
};

}  // namespace vxo::updater
