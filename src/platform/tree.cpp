// What every system's tree says alike.
#include "platform/tree.h"

#include "base/fmt.h"

namespace vxo::platform {

Error Tree::outside(std::string_view link) const {
  return Error::WithPayload(
      Sprintf("%s is a link that leads outside the folder %s; the launcher does not write through it", link, root_),
      LinkOutside{std::string(link)});
}

}  // namespace vxo::platform
