// The folder where the development server keeps the logs that launchers send: each log
// is one file "<id>.log" named by the server, never by the sender, where the id is the
// reference number the player gives to support.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vxo::devserver {

class LogStore {
 public:
  struct Stored {
    uint64_t id = 0;
    std::string path;
  };

  // Creates the folder (owner-only) when it is missing; ids continue after the highest
  // one already stored there.
  [[nodiscard]] static Result<std::unique_ptr<LogStore>> Open(const std::string& dir);

  // Writes `content` under the next free id; safe to call from several threads (and
  // servers) at once.
  [[nodiscard]] Result<Stored> Save(std::string_view content);

  const std::string& Dir() const { return dir_; }

 private:
  LogStore(std::string dir, uint64_t next) : dir_(std::move(dir)), next_(next) {}

  std::string dir_;
  std::atomic<uint64_t> next_;
};

}  // namespace vxo::devserver
