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

# Every test knows its own name (Z4_TEST_NAME): runs of one executable
# registered as several tests then get a scratch folder each
# (tests/support/TestPaths), so ctest may start them side by side.
# A test with the machine simulator (tests/devicelink/serial/with_sim.sh)
# claims its COM port, and the handshake devices the modem-line port ten
# above it: two tests on one port fail the configuration, so that any two
# tests may run side by side.
# Every test's command runs under tests/support/suite_tree.py, which keeps
# the processes the suite starts (a wineserver, Wine's services, the
# service they start, a simulator) in the test's process tree, so that
# ctest's time-out, which kills that tree, ends all of them.
get_filename_component(Z4_SUITE_TREE ${CMAKE_CURRENT_LIST_DIR}/../tests/support/suite_tree.py ABSOLUTE)
function(add_test)
  if(NOT ARGV0 STREQUAL "NAME")
    _add_test(${ARGV})
    return()
  endif()
  set(args ${ARGV})
  list(FIND args COMMAND at)
  if(at GREATER -1)
    # An executable target named as the command is run as ctest would run
    # it: its file, under the build's emulator (Wine) where it has one.
    math(EXPR first "${at} + 1")
    list(GET args ${first} command)
    set(words ${command})
    if(TARGET ${command})
      get_target_property(type ${command} TYPE)
      if(type STREQUAL "EXECUTABLE")
        set(words $<TARGET_FILE:${command}>)
        get_target_property(emulator ${command} CROSSCOMPILING_EMULATOR)
        if(emulator AND CMAKE_CROSSCOMPILING)
          list(PREPEND words ${emulator})
        endif()
      endif()
    endif()
    list(REMOVE_AT args ${first})
    list(INSERT args ${first} ${Z4_SUITE_TREE} ${words})
  endif()
  _add_test(${args})
  set(name ${ARGV1})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "Z4_TEST_NAME=${name}")
  # A deferred call's arguments are read when it runs: the name goes in now.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL z4_tell_time_out [[${name}]])")
  # A core of the run's for each test (tools/test hands ctest as many as the
  # machine has); a timed suite takes more (z4_timed).
  set_property(TEST ${name} PROPERTY RESOURCE_GROUPS "cores:1")
  set(at -1)
  set(i 0)
  foreach(arg IN LISTS ARGV)
    if(arg MATCHES "/with_sim\\.sh$")
      set(at ${i})
      break()
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  if(at LESS 0)
    return()
  endif()
  math(EXPR com_at "${at} + 2")
  math(EXPR device_at "${at} + 3")
  list(GET ARGV ${com_at} com)
  list(GET ARGV ${device_at} device)
  z4_claim_sim_port(${com} ${name} com${com}/tty ${device})
  if(device MATCHES "^(front|single|network)$")
    math(EXPR lines "${com} + 10")
    z4_claim_sim_port(${lines} ${name} com${com}/lines lines)
  endif()
endfunction()

# z4_sim_test(NAME COM <n> DEVICE <kind> EXE <target> [FILTER <gtest filter>]
#             [SIM <simulator args...>] [TIMEOUT <s>] [COST <c>] [TIMED]
#             [OWN_COMPUTER [PROGRAM] [WINDOWS <version>] [EVENT_LOG]]):
# one case set of a Windows suite against the machine simulator on its own
# COM port; its results in NAME.xml. TIMED: it times the simulated line and
# takes cores of its own (z4_timed). OWN_COMPUTER: on a computer of its own
# (tests/support/own_computer.sh), PROGRAM: with its own program folder and
# the test build of the program in it; WINDOWS: the Windows version Wine
# reports there (winecfg's names: winxp, ...); EVENT_LOG: the lines its
# services write to the event log in a file that the test reads
# (own_computer.sh --event-log).
function(z4_sim_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "TIMED;OWN_COMPUTER;PROGRAM;EVENT_LOG" "COM;DEVICE;EXE;FILTER;TIMEOUT;COST;WINDOWS" "SIM")
  set(filter)
  if(arg_FILTER)
    set(filter --gtest_filter=${arg_FILTER})
  endif()
  set(computer)
  if(arg_OWN_COMPUTER)
    set(computer ${Z4_OWN_COMPUTER} ${name})
    if(arg_PROGRAM)
      list(APPEND computer --program)
    endif()
    if(arg_WINDOWS)
      list(APPEND computer --windows ${arg_WINDOWS})
    endif()
    if(arg_EVENT_LOG)
      list(APPEND computer --event-log)
    endif()
    list(APPEND computer --)
  endif()
  add_test(NAME ${name}
           COMMAND ${computer} ${CMAKE_SOURCE_DIR}/tests/devicelink/serial/with_sim.sh ${CMAKE_BINARY_DIR}
                   ${arg_COM} ${arg_DEVICE} ${arg_SIM} -- $<TARGET_FILE:${arg_EXE}>
                   ${filter} --gtest_output=xml:${name}.xml
           WORKING_DIRECTORY ${Z4_RESULTS_DIR})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  if(arg_COST)
    set_tests_properties(${name} PROPERTIES COST ${arg_COST})
  endif()
  if(arg_TIMED)
    z4_timed(${name})
  endif()
endfunction()

# z4_timed(TEST...): the suites time the program against a simulated machine
# or peer, whose answers come in real time: a program that waits for a core
# or for a busy wineserver misses them. Each takes Z4_TIMED_CORES of the
# run's test slots, so that fewer tests run beside it, and a lane of the
# run's: a wineserver and display of its own (tools/lib/lanes.sh). The
# other suites run at a lower priority (tools/test).
set(Z4_TIMED_CORES 2)
function(z4_timed)
  foreach(test IN LISTS ARGN)
    if(TEST ${test})  # a suite of the Windows build only is not in the native one
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "cores:${Z4_TIMED_CORES},lanes:1")
      # Started before the other suites: the lanes are few, and what runs last
      # should be suites that can run many at once.
      get_test_property(${test} COST cost)
      if(NOT cost OR cost LESS 60)
        set_tests_properties(${test} PROPERTIES COST 60)
      endif()
    endif()
  endforeach()
endfunction()

# z4_claim_sim_port(COM TEST LINK DEVICE): COM is the test's alone; the
# simulator links its pty at BUILD/sim/LINK and stands for DEVICE there.
function(z4_claim_sim_port com test link device)
  if(NOT com MATCHES "^[0-9]+$")
    message(FATAL_ERROR "test ${test}: '${com}' is no COM port number")
  endif()
  if(com EQUAL 99)
    message(FATAL_ERROR "test ${test}: COM99 stays unregistered, the serial suites probe it as a missing port")
  endif()
  get_property(owner GLOBAL PROPERTY Z4_SIM_PORT_${com})
  if(owner)
    message(FATAL_ERROR "COM${com} is claimed by the tests ${owner} and ${test}: give one of them a port of its own")
  endif()
  set_property(GLOBAL PROPERTY Z4_SIM_PORT_${com} ${test})
  set_property(GLOBAL APPEND PROPERTY Z4_SIM_PORTS "COM${com} ${link} ${device}")
endfunction()

# z4_tell_time_out(TEST): the test gets its ctest TIMEOUT as
# Z4_TEST_TIME_OUT, so that the stall watch of a GoogleTest program
# (tests/support/StallWatch) prints where a hung case waits before the
# time-out kills the suite without a word. Called at the end of the test's
# folder (add_test defers it), when its properties are set.
function(z4_tell_time_out test)
  get_test_property(${test} TIMEOUT seconds)
  if(seconds)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "Z4_TEST_TIME_OUT=${seconds}")
  endif()
endfunction()

# Writes BUILD/sim/ports.txt, every claimed port as "COMn LINK DEVICE", which
# tools/lib/env.sh registers in the Wine prefix so that programs list them
# (a USB machine's port as the machine's USB driver registers it).
function(z4_write_sim_ports)
  get_property(ports GLOBAL PROPERTY Z4_SIM_PORTS)
  list(SORT ports)
  list(JOIN ports "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/sim/ports.txt.new "${text}\n")
  file(COPY_FILE ${CMAKE_BINARY_DIR}/sim/ports.txt.new ${CMAKE_BINARY_DIR}/sim/ports.txt ONLY_IF_DIFFERENT)
  file(REMOVE ${CMAKE_BINARY_DIR}/sim/ports.txt.new)
endfunction()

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

# The runner of a test on a computer of its own, followed by the test's
# name, [--program], -- and the command (tests/support/own_computer.sh).
set(Z4_OWN_COMPUTER ${CMAKE_SOURCE_DIR}/tests/support/own_computer.sh ${CMAKE_BINARY_DIR})

# z4_test(name SOURCES ... [DEPS ...] [NATIVE] [GUI] [OWN_COMPUTER] [OWN_PROGRAM]
#         [TIMEOUT s] [LABELS ...])
# One GoogleTest executable per area. NATIVE: plain code, also built and run
# natively with sanitizers. GUI: needs the X display (always there under
# tools/test). OWN_COMPUTER: under Wine on a computer of its own (its objects
# are one per computer: the service, named mutexes, the clipboard, the
# active window); OWN_PROGRAM: and with a program folder of its own.
# Results land as JUnit XML in test-results/ for the summary.
function(z4_test name)
  cmake_parse_arguments(A "NATIVE;GUI;OWN_COMPUTER;OWN_PROGRAM" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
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
  set(runner)
  if(NOT Z4_NATIVE AND (A_OWN_COMPUTER OR A_OWN_PROGRAM))
    set(runner ${Z4_OWN_COMPUTER} ${name})
    if(A_OWN_PROGRAM)
      list(APPEND runner --program)
    endif()
    list(APPEND runner -- $<TARGET_FILE:${name}>)
  else()
    set(runner ${name})  # ctest runs it under Wine (the build's emulator)
  endif()
  add_test(NAME ${name}
           COMMAND ${runner} --gtest_output=xml:${name}.xml
           WORKING_DIRECTORY ${Z4_RESULTS_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
endfunction()

# z4_test_variant(NAME EXE <target> [WINDOWS <version>] [UMASK <mask>]
#                 [OWN_PROGRAM] [FILTER <gtest filter>] [TIMEOUT <s>]): a
# suite of z4_test run once more on a computer of its own that differs:
# WINDOWS, the Windows version Wine reports there to every program; UMASK,
# the mode mask of the files its programs make (000: everybody may change
# them, as Wine tells Windows programs) (own_computer.sh).
function(z4_test_variant name)
  if(Z4_NATIVE)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_PROGRAM" "EXE;WINDOWS;UMASK;FILTER;TIMEOUT" "")
  set(runner ${Z4_OWN_COMPUTER} ${name})
  if(arg_OWN_PROGRAM)
    list(APPEND runner --program)
  endif()
  if(arg_WINDOWS)
    list(APPEND runner --windows ${arg_WINDOWS})
  endif()
  if(DEFINED arg_UMASK)
    list(APPEND runner --umask ${arg_UMASK})
  endif()
  list(APPEND runner -- $<TARGET_FILE:${arg_EXE}>)
  if(arg_FILTER)
    list(APPEND runner --gtest_filter=${arg_FILTER})
  endif()
  add_test(NAME ${name} COMMAND ${runner} --gtest_output=xml:${name}.xml WORKING_DIRECTORY ${Z4_RESULTS_DIR})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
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
