// The JSON text of the published documents, written from the launcher's own model so
// that what the tool writes is by construction what the launcher reads. Keys come out
// in a fixed order; optional fields that are empty are left out.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "manifest/manifest.h"

namespace vxo::publish {

// An HTTPS address that stands for wherever the documents will be served, when a
// document written with relative addresses is read back as a launcher would read it.
inline constexpr std::string_view kAnyServedAt = "https://site.invalid/";

// "issued" is the UTC time of signing (manifest::FormatIssued).
// {"issued"?,
//  "version_list":[{"type", "selectable", "selectable_name"?, "versions":[{"version", "url", "release"?}]}]}
[[nodiscard]] Result<std::string> EncodeManifest(const manifest::Manifest& m);

// "type" and "version" name the entry and version the list is published for.
// {"type"?, "version"?,
//  "files_list":[{"path", "size", "hash":[{"type", "value"}], "sources":[{"url", "size", "type"?}],
//                 "extra_sources"?:[{"url", "size", "type"}],
//                 "chunk_index"?:{"url", "size", "hash":[{"type", "value"}]}}]}
// The file's zstd sources go to "extra_sources", the others to "sources". Each file is
// one compact line (launchers hold the whole signed list while they read it).
[[nodiscard]] Result<std::string> EncodeFileList(const manifest::FileList& list);

}  // namespace vxo::publish
