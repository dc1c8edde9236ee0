# libzstd as the target vxo_zstd: the system's (pkg-config) on Linux; on Windows the
# static library that scripts/build-windows builds (its CMake package). Included from
# each module that needs it; the first defines it for all.
include_guard(GLOBAL)
add_library(vxo_zstd INTERFACE)
if(WIN32)
  find_package(zstd CONFIG REQUIRED)
  set_target_properties(zstd::libzstd_static PROPERTIES IMPORTED_GLOBAL TRUE)
  target_link_libraries(vxo_zstd INTERFACE zstd::libzstd_static)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET GLOBAL libzstd)
  target_link_libraries(vxo_zstd INTERFACE PkgConfig::ZSTD)
endif()
