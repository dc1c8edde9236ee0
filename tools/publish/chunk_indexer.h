// A file's chunk index built beside the copy and SHA-512 of publishing, on a thread of
// its own: the main thread hands over each block it read (a copy) and goes on, so that
// on two cores cutting and hashing the chunks adds almost nothing to the publish time.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "delta/chunk_index.h"

namespace vxo::publish {

class ChunkIndexer {
 public:
  ChunkIndexer();
  ~ChunkIndexer();
  ChunkIndexer(const ChunkIndexer&) = delete;
  ChunkIndexer& operator=(const ChunkIndexer&) = delete;

  // The next bytes of the file; waits while a few blocks are still queued.
  void Feed(std::string_view bytes);
  // The index of everything fed (once).
  delta::ChunkIndex Finish();

 private:
  void run();

  delta::IndexBuilder builder_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool done_ = false;
  std::thread worker_;
};

}  // namespace vxo::publish
