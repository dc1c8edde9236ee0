/*
 * Defines the one error object that file guard failures wrap.
 */
#include "game/errors.h"

namespace vxo::game {

const Error kFilesMissing("required game files are missing");

}  // namespace vxo::game
