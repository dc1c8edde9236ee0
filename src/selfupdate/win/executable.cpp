// The programs Windows starts here: PE images of the machine this launcher was built for.
#include <windows.h>

#include "selfupdate/executable.h"

namespace vxo::selfupdate {

namespace {

constexpr PEMachine thisMachine() {
#if defined(__x86_64__)
  return {.machine = IMAGE_FILE_MACHINE_AMD64};
#elif defined(__aarch64__)
  return {.machine = IMAGE_FILE_MACHINE_ARM64};
#else
#error "the PE machine type of this architecture is not known here"
#endif
}

}  // namespace

vxo::Result<void> CheckRunnable(std::string_view header) { return CheckPE(header, thisMachine()); }

}  // namespace vxo::selfupdate
