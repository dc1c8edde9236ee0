# The launcher as it ships on Windows (the Release build): build/dist/vxostrel-launcher.exe,
# one static program, with its DWARF debugging data moved to vxostrel-launcher.exe.debug
# beside it (kept with the build, not shipped) and named in the program's .gnu_debuglink.
# The COFF symbol table stays in the program: the crash capture names each frame's
# function from it (guard/win/module_symbols.cpp); support turns a frame's
# "<module>+0x<offset>" into a source line with addr2line on the .debug file.
# A build step rather than a script, so that every Release build leaves the pair made
# from the same link, and its test below runs the shipped form.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()
set(_vxo_dist "${CMAKE_BINARY_DIR}/dist")
set(_vxo_shipped "${_vxo_dist}/vxostrel-launcher.exe")
add_custom_command(OUTPUT "${_vxo_shipped}" "${_vxo_shipped}.debug"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${_vxo_dist}"
  COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:vxostrel-launcher>" "${_vxo_shipped}.debug"
  # The link names the file alone: the debugger and addr2line look for it beside the program.
  COMMAND "${CMAKE_COMMAND}" -E chdir "${_vxo_dist}"
          "${CMAKE_OBJCOPY}" --strip-debug --add-gnu-debuglink=vxostrel-launcher.exe.debug
          "$<TARGET_FILE:vxostrel-launcher>" "${_vxo_shipped}"
  DEPENDS vxostrel-launcher
  COMMENT "Stripping the shipped launcher's debugging data into dist/vxostrel-launcher.exe.debug"
  VERBATIM)
add_custom_target(package-windows ALL DEPENDS "${_vxo_shipped}")

# The shipped program starts, and needs no DLL but the system's.
add_test(NAME shipped_launcher COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} "${_vxo_shipped}" --help)
set_tests_properties(shipped_launcher PROPERTIES PASS_REGULAR_EXPRESSION "Usage: vxostrel-launcher")
add_test(NAME shipped_launcher_imports
  COMMAND "${CMAKE_COMMAND}" -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=${_vxo_shipped}
          -P "${CMAKE_CURRENT_LIST_DIR}/check-imports.cmake")
