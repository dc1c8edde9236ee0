/*
 * Ties the temporary file to a claim on its name in the workspace, with claimed_ recording the one
 * name held at a time. UseKept has to come before Open, which picks between resuming and creating
 * by kept_ and does nothing once a file is open.
 */
#include "updater/pipeline/temp_target.h"

#include "base/filepath.h"
#include "updater/pipeline/part_names.h"

namespace vxo::updater::pipeline {

TempTarget::TempTarget(Workspace& ws, const platform::Folder& folder, std::string name)
    : ws_(ws), folder_(folder), name_(std::move(name)) {}

TempTarget::~TempTarget() {
  file_.reset();  // a fresh file goes before its name is given up
  release();
}

bool TempTarget::claim(const std::string& name) {
  // The name held so far is given up first, so after a failed claim this object holds none.
  release();
  std::string rel = filepath::Join({folder_.Path(), name});
  if (!ws_.Claim(rel)) return false;
  claimed_ = std::move(rel);
  return true;
}

void TempTarget::release() {
  if (!claimed_.empty()) ws_.Release(claimed_);
  claimed_.clear();
}

bool TempTarget::UseKept(const std::string& keptName) {
  if (keptName.empty() || !claim(keptName)) return false;
  keptName_ = keptName;
  kept_ = true;
  return true;
}

vxo::Result<void> TempTarget::Open() {
  if (file_) return {};
  if (kept_) {
    auto part = platform::TempFile::Resume(folder_, name_, keptName_);
    if (!part) return Fail(part);
    file_ = std::move(*part);
    // A note set before the part was opened is put on it now.
    if (note_) file_->SetNote(*note_);
    return {};
  }
  // Each name tried is claimed first, so that no other download takes or removes it.
  auto created = platform::TempFile::Create(folder_, name_, [&, stem = TempStem(name_)] {
    std::string fresh = FreshTempName(stem);
    // Called for each name tried, so the claim on the previous try is dropped here.
    release();
    claimed_ = filepath::Join({folder_.Path(), fresh});
    ws_.Claim(claimed_);
    return fresh;
  });
  if (!created) return Fail(created);
  file_ = std::move(*created);
  return {};
}

void TempTarget::SetNote(std::string note) {
  note_ = std::move(note);
  if (file_) file_->SetNote(*note_);
}

void TempTarget::RemoveKeptLeftover(const std::string& keptName) {
  // Claiming first leaves the part alone when another download is using it. A failed removal is
  // ignored, since the target is already in place.
  if (!kept_ && !keptName.empty() && claim(keptName)) (void)folder_.Remove(keptName);
}

}  // namespace vxo::updater::pipeline
