// Which standard streams the user redirected: the rule that both systems share.
#include "platform/desktop.h"

namespace vxo::platform {

bool isRedirected(FileType type) { return type == FileType::Disk || type == FileType::Pipe; }

}  // namespace vxo::platform
