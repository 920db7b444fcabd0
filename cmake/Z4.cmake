# Build helpers shared by every area of the tree.
#
# Two kinds of build use these files:
#  - the cross build (default): the 32-bit Windows program, its libraries and
#    its tests, run under Wine by ctest;
#  - the native build (-DZ4_NATIVE=ON, clang): only the plain byte-level code
#    (no Windows header) with AddressSanitizer/UBSan, its tests and its fuzz
#    targets.

set(Z4_RESULTS_DIR ${CMAKE_BINARY_DIR}/test-results)
file(MAKE_DIRECTORY ${Z4_RESULTS_DIR})

# Test data is reached from the test executables by absolute path; under Wine
# the Unix root is drive Z:.
if(Z4_NATIVE)
  set(Z4_TEST_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
  set(Z4_TEST_BINARY_DIR "${CMAKE_BINARY_DIR}")
else()
  set(Z4_TEST_SOURCE_DIR "Z:${CMAKE_SOURCE_DIR}")
  set(Z4_TEST_BINARY_DIR "Z:${CMAKE_BINARY_DIR}")
endif()

# Adds every immediate subdirectory that has a CMakeLists.txt, in name order,
# so that a new component needs no edit of its parent.
function(z4_add_subdirectories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(dir ${child} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# z4_plain_library(name SOURCES ... [DEPS ...])
# Code that only turns bytes into values and back: no Windows header, built
# for the target and in the native sanitizer build.
function(z4_plain_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# z4_win_library(name SOURCES ... [DEPS ...])
# Code that needs Windows: cross build only.
function(z4_win_library name)
  if(Z4_NATIVE)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# z4_test(name SOURCES ... [DEPS ...] [NATIVE] [GUI] [TIMEOUT s] [LABELS ...])
# One GoogleTest executable per area. NATIVE: plain code, also built and run
# natively with sanitizers. GUI: needs the X display (always there under
# tools/test). Results land as JUnit XML in test-results/ for the summary.
function(z4_test name)
  cmake_parse_arguments(A "NATIVE;GUI" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(Z4_NATIVE AND NOT A_NATIVE)
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} z4_test_support GTest::gtest)
  if(NOT Z4_NATIVE)
    set_target_properties(${name} PROPERTIES SUFFIX ".exe")
  endif()
  add_test(NAME ${name}
           COMMAND ${name} --gtest_output=xml:${name}.xml
           WORKING_DIRECTORY ${Z4_RESULTS_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
endfunction()

# z4_host_test(name COMMAND ... [TIMEOUT s] [DEPENDS tests...])
# A check that runs on the build machine itself (e.g. a Python reader of the
# files a Wine test wrote). Cross build only.
function(z4_host_test name)
  if(Z4_NATIVE)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "COMMAND;DEPENDS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${A_COMMAND} WORKING_DIRECTORY ${Z4_RESULTS_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
  if(A_DEPENDS)
    set_tests_properties(${name} PROPERTIES DEPENDS "${A_DEPENDS}")
  endif()
endfunction()

# z4_fuzz(name SOURCES ... [DEPS ...])
# A libFuzzer target (native build only). Its seed corpus lives in the repo
# under tests/fuzz/corpus/<name>; tools/test runs it for a bounded time.
function(z4_fuzz name)
  if(NOT Z4_NATIVE)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY Z4_FUZZ_TARGETS ${name})
endfunction()

# z4_benchmark(name SOURCES ... [DEPS ...] [NATIVE])
# Speed measurements: built, never run by the tests (tools/bench runs them).
function(z4_benchmark name)
  cmake_parse_arguments(A "NATIVE" "" "SOURCES;DEPS" ${ARGN})
  if(Z4_NATIVE)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  set_target_properties(${name} PROPERTIES SUFFIX ".exe")
  set_property(GLOBAL APPEND PROPERTY Z4_BENCHMARKS ${name})
endfunction()

# Generated headers (e.g. "resources/ResourceIds.h") are included from the
# root of the generated tree.
include_directories(${CMAKE_BINARY_DIR}/generated)
