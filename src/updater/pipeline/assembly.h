// Internal to the update engine: the chain of a chunked download, which writes a file
// from chunks read from local copies and chunks fetched by range:
//   Transfer (fetched bytes only: the rate limit, the rate shown)
//   -> ChunkCheck (each chunk's SHA-256 from the file's chunk index)
//   -> ByteCount (at most the file's size; the bar)
//   -> Digest (SHA-512 of the file's bytes)
//   -> TempTarget (the kept part of the file, or a fresh temporary file).
// Only checked chunks reach the file, so a kept part cut short by a crash holds the
// file's first bytes and nothing else, and the next run takes it up (TakeUp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "delta/chunk_index.h"
#include "manifest/manifest.h"
#include "updater/pipeline/parts.h"
#include "updater/pipeline/temp_target.h"
#include "updater/speed.h"

namespace vxo::updater::pipeline {

class Assembly {
 public:
  struct Setup {
    const Context& ctx;
    RateLimit* limit;  // null: no limit
    PhaseMeter& meter;
    const manifest::File& file;
    const delta::ChunkIndex& index;  // decoded against the file's size
    TempTarget& target;
  };
  explicit Assembly(const Setup& setup);
  // The bytes counted for the bar are taken back unless the file was committed (Keep).
  ~Assembly();
  Assembly(const Assembly&) = delete;
  Assembly& operator=(const Assembly&) = delete;

  // The target's bytes so far (a kept part's): its whole chunks from the start that
  // match the index are taken up (digest, count), the file is cut after the last of
  // them, and the assembly goes on from there. The bytes taken up.
  [[nodiscard]] vxo::Result<int64_t> TakeUp();
  // Bytes of the file that came over the network.
  [[nodiscard]] vxo::Result<void> Fetched(std::string_view bytes);
  // Bytes of the file read from a local copy.
  [[nodiscard]] vxo::Result<void> Local(std::string_view bytes);
  // Every chunk must have come. An empty file is made.
  [[nodiscard]] vxo::Result<void> Finish();

  // The offset in the file of the next byte.
  int64_t Written() const { return installed_.Count(); }
  size_t NextChunk() const { return check_.NextChunk(); }
  std::string Sum() const { return digest_.Sum(); }
  void Keep() { committed_ = true; }

 private:
  const Context& ctx_;
  PhaseMeter& meter_;
  const delta::ChunkIndex& index_;
  TempTarget& target_;
  Digest digest_;
  ByteCount installed_;
  ChunkCheck check_;
  Transfer transfer_;
  bool committed_ = false;
};

}  // namespace vxo::updater::pipeline
