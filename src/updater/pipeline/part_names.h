// Internal to the update engine: the names of a download's temporary files beside its
// target. An attempt writes "<name>.<digits>.part"; a plain source's download is kept
// from one attempt (or run) to the next as "<name>.<32 hex digits>.part", named by the
// start of the file's published SHA-512.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "manifest/manifest.h"
#include "platform/tree.h"

namespace vxo::updater::pipeline {

// The start of the target's temporary names: its name, cut (at a character boundary)
// where a long name would leave no room for the suffix.
std::string TempStem(std::string_view name);
// A fresh "<stem>.<digits>.part".
std::string FreshTempName(std::string_view stem);

// Splits "<stem>.<tag>.part" into stem and tag; false for any other name.
bool SplitPartName(std::string_view name, std::string_view& stem, std::string_view& tag);
// "<stem>.<digits>.part": a temporary name made for one attempt at a target with this stem.
bool IsTempOf(std::string_view name, std::string_view stem);
// "<stem>.<32 hex digits>.part": a part kept between attempts (KeptPartName).
bool IsKeptPart(std::string_view name);

// Where a plain source's download of `f` is kept from one attempt (or run) to the next:
// its name, with the start of its published SHA-512 so that the part of another version
// is never taken for this one. "" when the file has no SHA-512 to name it by.
std::string KeptPartName(const manifest::File& f);

// Removes what is at a part's name: a file, a link (never what it leads to), a FIFO or
// device, or a folder when it is empty.
[[nodiscard]] vxo::Result<void> RemovePart(const platform::Folder& folder, const std::string& name);

// The note kept with a part: the source it came from and that answer's validator.
std::string PartNote(const std::string& url, const std::string& validator);
// The validator of a part's note when it came from `url`, else "".
std::string ValidatorFor(const std::string& note, const std::string& url);

}  // namespace vxo::updater::pipeline
