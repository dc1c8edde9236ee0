/*
 * Passes blocks from the caller to one worker thread through a bounded queue. Only the worker
 * touches builder_ until Finish has joined it, so the builder needs no lock.
 */
#include "chunk_indexer.h"

namespace vxo::publish {
namespace {
constexpr size_t kQueued = 4;  // blocks waiting for the worker, at most
}  // namespace

// worker_ is declared last, so the queue, mutex and flag exist before run starts.
ChunkIndexer::ChunkIndexer() : worker_([this] { run(); }) {}

ChunkIndexer::~ChunkIndexer() {
  if (worker_.joinable()) (void)Finish();
}

void ChunkIndexer::Feed(std::string_view bytes) {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return queue_.size() < kQueued; });
  queue_.emplace_back(bytes);
  changed_.notify_all();
}

delta::ChunkIndex ChunkIndexer::Finish() {
  {
    std::lock_guard lock(mu_);
    done_ = true;
  }
  changed_.notify_all();
  worker_.join();
  return builder_.Finish();
}

void ChunkIndexer::run() {
  for (;;) {
    std::string block;
    {
      std::unique_lock lock(mu_);
      changed_.wait(lock, [&] { return !queue_.empty() || done_; });
      // Checking the queue rather than done_ lets blocks still waiting at Finish be cut.
      if (queue_.empty()) return;  // done, and everything fed is cut
      block = std::move(queue_.front());
      queue_.pop_front();
    }
    changed_.notify_all();
    builder_.Feed(block);
  }
}

}  // namespace vxo::publish
