# The Windows build (cmake/mingw-w64-x86_64.cmake, scripts/build-windows).

# The modules that build for Windows, in dependency order.
set(VXOSTREL_PORTABLE_MODULES
  src/base
  src/platform
  src/logging
  src/guard
  src/hashutil
  src/delta
  src/assets
  src/config
  src/i18n
  src/jsonutil
  tools/publish
  tools/devserver
  src/manifest
  src/sysinfo
  src/state
  src/quicklogin
  src/netclient
  src/game
  src/updater
  src/selfupdate
  src/ui/gfx
  src/ui/theme
  src/ui/layout
  src/ui/animation
  src/ui/widgets
  src/ui/window
  src/ui/views
  src/app
  src/main
)

# The host's programs that draw the embedded art at build time (a Linux build folder
# holding vxostrel-artgen and vxostrel-effectgen).
set(VXOSTREL_HOST_TOOLS "" CACHE PATH "Linux build folder with vxostrel-artgen and vxostrel-effectgen")
if(NOT VXOSTREL_HOST_TOOLS)
  message(FATAL_ERROR "VXOSTREL_HOST_TOOLS: a Linux build folder with vxostrel-artgen (scripts/build-windows makes one)")
endif()

# Each test program runs under Wine, in a prefix of the build's own, quietly.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  configure_file("${CMAKE_CURRENT_LIST_DIR}/wine-run.in" "${CMAKE_BINARY_DIR}/wine-run" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")
endif()

# A static libcrypto calls the system's sockets and certificate store: every target that
# links it needs their import libraries too.
find_package(OpenSSL REQUIRED)
set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32)
