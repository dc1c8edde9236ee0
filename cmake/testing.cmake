# Unit tests (GoogleTest through CTest) and benchmarks (Google Benchmark).
enable_testing()
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

# vxo_test(name sources... LIBS libs...): a test program beside its module, run by CTest.
function(vxo_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vxo_testsupport GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
endfunction()
