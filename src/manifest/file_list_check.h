// Inside the manifest package: the file list's checks, shared by FileList::Validate and
// the reader, which meets a malformed SHA-512 while decoding (a record keeps digests as
// bytes) but must report it where the checks reach that file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "manifest/manifest.h"

namespace vxo::manifest {

// The first file whose "hash" carries a SHA-512 value that is not 128 hexadecimal
// digits, and that value as published.
struct MalformedDigest {
  size_t file = 0;
  std::string value;
};

[[nodiscard]] Result<void> validateFiles(FileList& list, NameRules rules, const std::optional<MalformedDigest>& malformed);

// Whether NormalizePath would return `path` unchanged: the common case, checked without
// building the cleaned copy.
bool isNormalPath(std::string_view path);

}  // namespace vxo::manifest
