# Builds a package's GoogleTest executable and registers it with CTest; nothing
# when tests are not built or the package has no test sources.
#
#   package_test_executable(target SOURCES … LIBRARIES … [DEFINITIONS …]
#                           [OWN_MAIN] [SERIAL suite.* …] [SIBLING_APPS suite.* …])
#
# Every test program links the test support and starts under the command's
# identity with the kit's resources of the source tree: the shared main does
# that, and a program with its own main (OWN_MAIN) calls
# testsupport::useTestBundle() itself. ZIVUZOVE_SOURCE_ROOT names the source tree
# for the tests alone; each package names its own Tests/Fixtures folder.
function(package_test_executable target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MAIN" "" "SOURCES;LIBRARIES;DEFINITIONS;SERIAL;SIBLING_APPS")
  if(NOT ZIVUZOVE_BUILD_TESTS OR NOT arg_SOURCES)
    return()
  endif()
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} test_support GTest::gtest GTest::gmock)
  if(NOT arg_OWN_MAIN)
    target_link_libraries(${target} PRIVATE test_main)
  endif()
  target_compile_definitions(${target} PRIVATE
    ZIVUZOVE_SOURCE_ROOT="${PROJECT_SOURCE_DIR}"
    ${arg_DEFINITIONS})
  test_compile_options(${target})
  # Tests that measure a process's memory skip themselves in a sanitizer build,
  # whose shadow memory and quarantine are no measure of the code's.
  if(ZIVUZOVE_SANITIZE)
    target_compile_definitions(${target} PRIVATE ZIVUZOVE_SANITIZERS="${ZIVUZOVE_SANITIZE}")
  endif()
  package_tests(${target} SERIAL ${arg_SERIAL} SIBLING_APPS ${arg_SIBLING_APPS})
endfunction()

# Compiles a test program's own sources for a quick build: they are run a few
# times, while the code they test keeps the build type's optimisation. GCC builds
# them at -Og, which keeps the flow analysis some of its warnings need; clang's
# warnings do not depend on optimisation, so it builds them at -O0. Under the
# sanitizers, -Og would have the tests run in two thirds of the time, but a
# batch of test sources would take three times as long to compile, and the build
# would end waiting for the largest. Every test source
# includes GoogleTest and most of them the JSON library, which together cost
# each file more to read than its own code, so they come precompiled, once per
# program.
#
# The sources are compiled ZIVUZOVE_TEST_BATCH at a time, each batch as one
# translation unit (0: the whole program as one), so that the templates every
# test file instantiates (GoogleTest's, the JSON library's, the standard
# library's) are compiled once per batch instead of once per file. Every test
# source of a program must therefore compile beside all the others: what a file
# keeps in an anonymous namespace needs a name no other file of the program gives
# to something else, and what several files share belongs in a header.
#
# GCC does not treat a precompiled libstdc++ as a system header in every respect:
# std::stop_source's constructor then draws a "may be used uninitialized" that
# the same source built without the precompiled header does not, so test sources
# go without that one warning, as GCC's sanitizer builds do for the same reason.
# GCC also takes every file of a batch for a header, and warns of each fixture in
# an anonymous namespace that a test outside it derives from, a warning meant for
# headers alone.
set(ZIVUZOVE_TEST_BATCH 16 CACHE STRING "Test sources compiled together as one translation unit (0: all of a program)")
function(test_compile_options target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Og -Wno-maybe-uninitialized -Wno-subobject-linkage)
  else()
    target_compile_options(${target} PRIVATE -O0)
  endif()
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <Platform/Json/Json.hpp>)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZIVUZOVE_TEST_BATCH})
endfunction()

# Makes a test program's link wait for a program its tests start, so that
# building the tests builds it too. A target-level dependency would do the same,
# but would also hold back the test program's compiles until that program is
# linked, and so until every library it links is built.
#
#   test_program_runs(tests program)
function(test_program_runs tests program)
  if(TARGET ${tests})
    set_property(TARGET ${tests} APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:${program}>")
  endif()
endfunction()

# Registers a package's GoogleTest executable with CTest. Suites whose name ends in
# "Desktop" need the private D-Bus session, keyring or X display of
# scripts/desktop-session and carry the label "desktop"; suites ending in "Network"
# talk HTTP on 127.0.0.1 and carry "network"; all others are "unit".
#
#   package_tests(target [SERIAL suite.* …] [SIBLING_APPS suite.* …])
#
# Unit suites named after SERIAL run one at a time: they start the zivuzove
# command or a build, and what they await of it (a signal's grace, a step's time
# limit) needs a machine not also loaded by the other tests.
#
# Unit suites named after SIBLING_APPS start a sibling app's stand-in or need it
# absent. The process table is the machine's, so these run one at a time across
# every test program.
#
# With ZIVUZOVE_TESTS_BY_SUITE on, each suite is one CTest test instead (see
# package_suite_tests).
option(ZIVUZOVE_TESTS_BY_SUITE "Register one CTest test per GoogleTest suite" OFF)
set(ZIVUZOVE_SUITE_EXCLUDE "" CACHE STRING
    "GoogleTest patterns (\":\"-separated) of tests the suites leave out, with ZIVUZOVE_TESTS_BY_SUITE")
function(package_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SERIAL;SIBLING_APPS")
  # The limit only catches a test that hangs: each test keeps its own deadlines.
  # It leaves room for a busy machine (a load several times its cores), which
  # slows a test that starts processes or works through hundreds of megabytes far
  # more than its share of the processor would say. A sanitizer makes every test
  # several times slower, the ones that work through megabytes of text most of
  # all; their limit grows with it.
  set(timeout 300)
  if(ZIVUZOVE_SANITIZE)
    set(timeout 900)
  endif()
  if(ZIVUZOVE_TESTS_BY_SUITE)
    package_suite_tests(${target} ${timeout} SERIAL ${arg_SERIAL} SIBLING_APPS ${arg_SIBLING_APPS})
    return()
  endif()
  set(exclusions "*Desktop.*:*Network.*")
  # Each group, with the lock its tests take, leaves its suites out of the groups
  # after it; the plain unit tests come last. A group's tests run one after
  # another, a chain longer than any single test, so they are given a cost that
  # has ctest start them first.
  set(groups SIBLING_APPS SERIAL)
  set(locks sibling-apps "${target}-serial")
  foreach(keyword lock IN ZIP_LISTS groups locks)
    if(arg_${keyword})
      list(JOIN arg_${keyword} ":" suites)
      gtest_discover_tests(${target}
        TEST_FILTER "${suites}-${exclusions}"
        PROPERTIES LABELS unit TIMEOUT ${timeout} RESOURCE_LOCK "${lock}" COST 1000
        DISCOVERY_TIMEOUT 60)
      set(exclusions "${exclusions}:${suites}")
    endif()
  endforeach()
  gtest_discover_tests(${target}
    TEST_FILTER "*-${exclusions}"
    PROPERTIES LABELS unit TIMEOUT ${timeout}
    DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${target}
    TEST_FILTER "*Network.*"
    PROPERTIES LABELS network TIMEOUT ${timeout}
    DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${target}
    TEST_FILTER "*Desktop.*"
    PROPERTIES LABELS desktop TIMEOUT ${timeout}
    DISCOVERY_TIMEOUT 60)
endfunction()

# Registers one CTest test per suite of a test program, each running the whole
# suite in one process, with the labels, locks and limit package_tests() gives
# single tests. A sanitizer's start and end (mapping its shadow memory, the leak
# check) cost a process a tenth of a second, more than most single tests take:
# `make sanitize` runs its thousands of tests by suite.
#
# CTest lists the suites itself, through cmake/SuiteTests.cmake, when the
# program or these settings are newer than the list it made last: a build folder
# switched to suites needs no new link. A program that cannot be listed shows,
# under every label, as a test that fails; one not built, as a test that fails
# under none (a label picks suites of the programs built).
#
#   package_suite_tests(target timeout [SERIAL suite.* …] [SIBLING_APPS suite.* …])
function(package_suite_tests target timeout)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SERIAL;SIBLING_APPS")
  list(JOIN arg_SERIAL ":" serial)
  list(JOIN arg_SIBLING_APPS ":" siblings)
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT "\
set(program [==[$<TARGET_FILE:${target}>]==])
set(suites [==[${suites_file}]==])
if(EXISTS \"\${program}\" AND (NOT EXISTS \"\${suites}\" OR \"\${program}\" IS_NEWER_THAN \"\${suites}\"
   OR [==[${include_file}]==] IS_NEWER_THAN \"\${suites}\"))
  execute_process(COMMAND [==[${CMAKE_COMMAND}]==]
    \"-DPROGRAM=\${program}\" \"-DOUTPUT=\${suites}\"
    [==[-DDIRECTORY=${CMAKE_CURRENT_BINARY_DIR}]==] [==[-DTIMEOUT=${timeout}]==]
    [==[-DEXCLUDE=${ZIVUZOVE_SUITE_EXCLUDE}]==] [==[-DSERIAL=${serial}]==]
    [==[-DSERIAL_LOCK=${target}-serial]==] [==[-DSIBLING_APPS=${siblings}]==]
    -P [==[${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake]==]
    RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    file(REMOVE \"\${suites}\")
  endif()
endif()
if(EXISTS \"\${suites}\")
  include(\"\${suites}\")
elseif(EXISTS \"\${program}\")
  add_test(${target}_NOT_LISTED ${target}_NOT_LISTED)
  set_tests_properties(${target}_NOT_LISTED PROPERTIES LABELS \"unit;network;desktop\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
