// One update run brings the client folder to a published version: plan (incremental
// or full), delete what the version no longer has, hash the local copies in parallel,
// check the free space, download the rest in parallel into verified temporary files,
// and return one Result. The engine records nothing itself: the caller records the
// installed version from the Result.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "i18n/i18n.h"
#include "logging/logger.h"
#include "manifest/manifest.h"
#include "netclient/netclient.h"
#include "updater/reason.h"

namespace vxo::platform {
class Tree;
}

namespace vxo::updater {

struct Workspace;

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

  Options WithDefaults() const;
};

struct Result {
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
  std::chrono::milliseconds speedTick{1000};
};

class Engine {
 public:
  // `texts` may be null: the message keys themselves are then the texts.
  Engine(netclient::Client& client, logging::Logger log, const i18n::Bundle* texts);

  // Never fails by itself: every failure is inside the Result.
  Result Run(const Context& ctx, Reporter* reporter, const Options& options);

  Timing timing;
  // Free bytes of the volume holding a folder (the platform's by default).
  std::function<vxo::Result<uint64_t>(const std::string&)> freeSpace;

  // The steps of a run (exposed for their tests).
  struct Plan {
    std::vector<manifest::File> toCheck, toDelete;
    bool alreadyCurrent = false;
    manifest::FileList published;
  };
  vxo::Result<Plan> plan(const Context& ctx, Reporter& r, const Options& o);
  vxo::Result<std::vector<manifest::File>> checkFiles(const Context& ctx, Workspace& ws,
                                                      const std::vector<manifest::File>& files, Reporter& r,
                                                      const Options& o);
  vxo::Result<bool> fileNeedsDownload(const Context& ctx, Workspace& ws, const manifest::File& f,
                                      const std::function<void(size_t bytes, bool ok)>& hashed = {});
  vxo::Result<void> forEach(const Context& ctx, int workers, size_t count,
                            const std::function<vxo::Result<void>(const Context&, size_t)>& fn);
  struct Downloaded {
    int files = 0;
    int64_t bytes = 0;
  };
  vxo::Result<void> downloadFiles(const Context& ctx, Workspace& ws, const std::vector<manifest::File>& files,
                                  Reporter& r, const Options& o, Downloaded& out);
  vxo::Result<void> ensureFreeSpace(const std::vector<manifest::File>& files, const Options& o);
  vxo::Result<int> deleteFiles(const Context& ctx, Workspace& ws, const std::vector<manifest::File>& files,
                               Reporter& r, const Options& o);
  std::string downloadStatus(int done, int total, int retrying, double rate, const Options& o) const;

  // The text of a message key in the run's language.
  template <class... A>
  std::string t(const Options& o, std::string_view key, const A&... args) const {
    if (!texts_) return std::string(key);
    return texts_->T(o.Language, key, args...);
  }

  netclient::Client& client() { return client_; }
  const logging::Logger& log() const { return log_; }

 private:
  struct SpeedTracker;
  vxo::Result<int64_t> downloadWithRetry(const Context& ctx, Workspace& ws, SpeedTracker& speed,
                                         std::atomic<int>& retrying, const Options& o, const manifest::File& f);
  vxo::Result<int64_t> downloadOne(const Context& ctx, Workspace& ws, const manifest::Source& source,
                                   SpeedTracker& speed, const manifest::File& f);
  void run(const Context& ctx, Reporter& r, const Options& o, Result& result);
  void fail(Result& result, const Error& err, const Options& o);

  netclient::Client& client_;
  logging::Logger log_;
  const i18n::Bundle* texts_;
};

// Compares the previous version's list with the published one: the files to look at
// (new or changed, in published order) and the files to delete (gone, in previous order).
void diff(const manifest::FileList& previous, const manifest::FileList& published,
          std::vector<manifest::File>& toCheck, std::vector<manifest::File>& toDelete);

// Deletes the empty folders from `folder` (relative to the client folder) up to, not
// including, the client folder.
void removeEmptyParents(const platform::Tree& tree, std::string folder);

}  // namespace vxo::updater
