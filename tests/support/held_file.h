// Test helper: a file held open the way a running game holds its files. On Windows it
// is opened without sharing (share mode 0), so that no other handle may open, replace or
// delete it until it is released; Linux has no sharing modes, and a file held open there
// may still be replaced.
#pragma once

#include <cstdint>
#include <string>

namespace vxo::testing {

class HeldFile {
 public:
  // Whether holding a file keeps others from replacing it on this system.
  static const bool kBlocksReplacing;

  explicit HeldFile(const std::string& path);
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool Held() const { return handle_ != -1; }
  // Lets go of the file (may be called from another thread than the holder's, once).
  void Release();

 private:
  intptr_t handle_ = -1;
};

}  // namespace vxo::testing
