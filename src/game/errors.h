// Errors of the game session that callers recognise by identity through any wrapping.
#pragma once

#include "base/error.h"

namespace vxo::game {

// "required game files are missing": the client cannot be started as it is; every
// failure of the file guard about a particular file begins with it.
extern const Error kFilesMissing;

}  // namespace vxo::game
