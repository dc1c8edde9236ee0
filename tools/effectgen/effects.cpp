// Every effect picture, in the order of their paths.
#include "effects.h"

#include <algorithm>

#include "recipes.h"

namespace vxo::tools::effectgen {

std::vector<Art> AllArt() {
  std::vector<Art> out;
  Weather(out);
  Lights(out);
  Fallers(out);
  Confetti(out);
  Wings(out);
  std::sort(out.begin(), out.end(), [](const Art& a, const Art& b) { return a.Path < b.Path; });
  return out;
}

}  // namespace vxo::tools::effectgen
