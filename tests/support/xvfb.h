// A private X server (Xvfb) for window tests: started on a free display, DISPLAY set
// for the test's lifetime, stopped at the end.
#pragma once

#include <sys/types.h>

#include <string>

namespace vxo::testing {

class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_, savedDisplay_;
  bool hadDisplay_ = false;
};

}  // namespace vxo::testing
