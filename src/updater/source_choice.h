// The order in which a file's sources are tried: the preferred kind of compression
// first (zstd unless a setting says otherwise), then the other kinds in the order
// zstd, xz, plain; within a kind, the published order. zstd decodes several times
// faster than xz at about the same size, so it is the default choice on any line fast
// enough for the processor to matter.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "manifest/manifest.h"

namespace vxo::updater {

enum class Compression { Zstd, XZ, None };

// "zstd", "xz" or "none" (any case).
std::optional<Compression> ParseCompression(std::string_view text);

// The file's sources, each once, in the order they are tried.
std::vector<const manifest::Source*> SourcesInOrder(const manifest::File& f, Compression preferred);

}  // namespace vxo::updater
