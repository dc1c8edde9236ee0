# Unit tests (GoogleTest through CTest) and benchmarks (Google Benchmark).
enable_testing()
find_package(GTest REQUIRED)
if(NOT WIN32)  # no benchmarks in the Windows build
  find_package(benchmark REQUIRED)
endif()

# vxo_test(name sources... LIBS libs... [THREADS]): a test program beside its module,
# run by CTest. THREADS marks tests of threading code: scripts/test also runs them
# under ThreadSanitizer (label "threads"; target "threads_tests" builds them all).
add_custom_target(threads_tests)
function(vxo_test name)
  cmake_parse_arguments(T "THREADS" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vxo_testsupport GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(T_THREADS)
    set_tests_properties(${name} PROPERTIES LABELS threads)
    add_dependencies(threads_tests ${name})
  endif()
endfunction()
