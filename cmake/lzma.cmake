# liblzma as the target vxo_lzma: the system's (pkg-config) on Linux; on Windows the
# static library that scripts/build-windows builds (its CMake package, which also sets
# LZMA_API_STATIC so that the header declares no DLL imports). Included from each module
# that needs it; the first defines it for all.
include_guard(GLOBAL)
add_library(vxo_lzma INTERFACE)
if(WIN32)
  find_package(liblzma CONFIG REQUIRED)
  set_target_properties(liblzma::liblzma PROPERTIES IMPORTED_GLOBAL TRUE)
  target_link_libraries(vxo_lzma INTERFACE liblzma::liblzma)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET GLOBAL liblzma)
  target_link_libraries(vxo_lzma INTERFACE PkgConfig::LZMA)
endif()
