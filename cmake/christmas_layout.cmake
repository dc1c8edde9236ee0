# The Christmas theme's layout: the standard theme's layout.json with snow falling on
# the main view's "effects" layer, just above the background. Written at build time so
# that the two layouts cannot drift apart:
#
#   cmake -DIN=assets/theme/VXOstrel/layout.json -DOUT=<file> -P christmas_layout.cmake
cmake_minimum_required(VERSION 3.19)  # string(JSON)

if(NOT DEFINED IN OR NOT DEFINED OUT)
  message(FATAL_ERROR "christmas_layout.cmake needs -DIN=<standard layout.json> -DOUT=<file>")
endif()

set(snow [=[
{ "name": "snow", "type": "animation", "layer": "effects", "animation": "snow",
  "bounds": { "x": 0, "y": 0, "width": 800, "height": 600 } }
]=])

file(READ "${IN}" layout)
string(JSON count LENGTH "${layout}" views main elements)

# The element list again, with the snow after the element named "background".
set(elements "[]")
set(placed FALSE)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON element GET "${layout}" views main elements ${i})
  string(JSON n LENGTH "${elements}")
  string(JSON elements SET "${elements}" ${n} "${element}")
  string(JSON name GET "${element}" name)
  if(name STREQUAL "background")
    math(EXPR n "${n} + 1")
    string(JSON elements SET "${elements}" ${n} "${snow}")
    set(placed TRUE)
  endif()
endforeach()
if(NOT placed)
  message(FATAL_ERROR "${IN}: the main view has no element named \"background\" to put the snow above")
endif()

string(JSON layout SET "${layout}" views main elements "${elements}")
# Written only when it changed, so that an unrelated edit does not re-embed the tree.
file(WRITE "${OUT}.tmp" "${layout}\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
