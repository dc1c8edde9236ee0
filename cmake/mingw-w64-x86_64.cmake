# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads, so that
# std::thread and std::jthread work). scripts/build-windows uses it for the libraries
# and for the project.
#   VXOSTREL_WINDOWS_DEPS  the install folders of the libraries built for Windows (a list)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_vxo_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_vxo_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vxo_triple}-g++-posix)
set(CMAKE_ASM_COMPILER ${_vxo_triple}-gcc-posix)
set(CMAKE_RC_COMPILER ${_vxo_triple}-windres)
set(CMAKE_AR ${_vxo_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_vxo_triple}-ranlib CACHE FILEPATH "")

# Libraries and headers from the MinGW sysroot and the libraries' own folders only;
# programs (pkg-config, the build's own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_vxo_triple} ${VXOSTREL_WINDOWS_DEPS})
set(CMAKE_PREFIX_PATH ${VXOSTREL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives before import libraries: no DLL beside the programs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .lib .dll.a)
set(ZLIB_LIBRARY /usr/${_vxo_triple}/lib/libz.a CACHE FILEPATH "The MinGW zlib, static")
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VXOSTREL_WINDOWS_DEPS)

# pkg-config sees the libraries built for Windows, never the host's.
set(_vxo_pc "")
foreach(_d IN LISTS VXOSTREL_WINDOWS_DEPS)
  list(APPEND _vxo_pc "${_d}/lib/pkgconfig" "${_d}/share/pkgconfig")
endforeach()
string(REPLACE ";" ":" _vxo_pc "${_vxo_pc}")
set(ENV{PKG_CONFIG_LIBDIR} "${_vxo_pc}")
set(ENV{PKG_CONFIG_PATH} "")

# One static executable per program: the C and C++ runtimes linked in. A static
# libstdc++ in C++23 defines std::type_info::operator== twice (an inline definition and
# the library's own); the two are the same function, so the linker may keep either.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--allow-multiple-definition")
