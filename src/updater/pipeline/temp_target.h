// Internal to the update engine: the first part of a download, the target's temporary
// file with its run-wide claim. The file is a fresh "<name>.<digits>.part", or the
// part kept between attempts of a plain source (taken up as it stands), made or opened
// when the first bytes arrive. Dropped without a commit, a fresh file goes and a kept
// one stays for the next attempt.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/temp_file.h"
#include "platform/tree.h"
#include "updater/workspace.h"

namespace vxo::updater::pipeline {

class TempTarget {
 public:
  // `folder` (the target's) must outlive it; `name` is the target's name in it.
  TempTarget(Workspace& ws, const platform::Folder& folder, std::string name);
  ~TempTarget();
  TempTarget(const TempTarget&) = delete;
  TempTarget& operator=(const TempTarget&) = delete;

  // Writes to the part kept at `keptName` from now on; false (a fresh file then) when
  // another download holds that name.
  bool UseKept(const std::string& keptName);
  // Gives up the kept part for this attempt (something in its place could not go).
  void ForgetKept() { kept_ = false; }
  bool Kept() const { return kept_; }

  // Makes the fresh file, or opens the kept part; once.
  [[nodiscard]] vxo::Result<void> Open();
  bool IsOpen() const { return file_.has_value(); }

  [[nodiscard]] vxo::Result<void> Write(std::string_view bytes) { return file_->Write(bytes); }
  [[nodiscard]] vxo::Result<int64_t> Size() const { return file_->Size(); }
  [[nodiscard]] vxo::Result<void> Truncate(int64_t size) { return file_->Truncate(size); }
  [[nodiscard]] vxo::Result<void> ReadBack(const std::function<vxo::Result<void>(std::string_view)>& read) const {
    return file_->ReadBack(read);
  }
  // The note kept with the part (PartNote); set now and on the part once it is open.
  std::string Note() const { return file_ ? file_->Note() : ""; }
  void SetNote(std::string note);
  [[nodiscard]] vxo::Result<void> Close() { return file_->Close(); }
  // The open file itself (to be flushed before it takes the target's name).
  platform::TempFile& File() { return *file_; }
  // Removes the file now (a kept part too).
  void Remove() {
    if (file_) file_->Remove();
  }
  // Moves the file to the target's name; the time waited for a lock on the target.
  [[nodiscard]] vxo::Result<std::chrono::milliseconds> Commit(const platform::CommitOptions& options) {
    return file_->Commit(options);
  }
  // After a commit from a fresh file: the part an earlier attempt kept at `keptName`
  // (from another source) is not needed any more.
  void RemoveKeptLeftover(const std::string& keptName);

 private:
  bool claim(const std::string& name);
  void release();

  Workspace& ws_;
  const platform::Folder& folder_;
  std::string name_;
  std::string keptName_;
  bool kept_ = false;
  std::string claimed_;  // the relative path this download holds in the workspace
  std::optional<std::string> note_;
  std::optional<platform::TempFile> file_;
};

}  // namespace vxo::updater::pipeline
