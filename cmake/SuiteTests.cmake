# Run by CTest (cmake -P) when a test program is newer than the list it made
# last: lists the program's suites and writes a CTest file that registers one
# test per suite, each running that suite's tests in one process
# (package_suite_tests() in Tests.cmake, with ZIVUZOVE_TESTS_BY_SUITE on).
#
#   -D PROGRAM=…       the test program
#   -D OUTPUT=…        the CTest file to write
#   -D DIRECTORY=…     where the tests run
#   -D TIMEOUT=…       each suite's limit, in seconds
#   -D EXCLUDE=…       GoogleTest patterns, ":"-separated, of tests left out
#   -D SERIAL=…        "Suite.*" patterns, ":"-separated, run one at a time
#   -D SERIAL_LOCK=…   the lock they take
#   -D SIBLING_APPS=…  "Suite.*" patterns that take the lock "sibling-apps"
#
# A suite ending in "Desktop" is labelled desktop, one ending in "Network"
# network, any other unit, as package_tests() labels single tests. Suites with
# more tests are given a higher cost, so that CTest starts them first and the
# run does not end waiting for one of them; the locked groups come first.

cmake_minimum_required(VERSION 3.25)

foreach(required PROGRAM OUTPUT DIRECTORY TIMEOUT SERIAL_LOCK)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "SuiteTests.cmake needs -D ${required}=…")
  endif()
endforeach()

execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${DIRECTORY}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}")
endif()

# Patterns "A.*:B.*" as the list of suite names "A;B".
function(suite_names patterns out)
  string(REPLACE ":" ";" patterns "${patterns}")
  set(names "")
  foreach(pattern IN LISTS patterns)
    string(REGEX REPLACE "\\.\\*$" "" name "${pattern}")
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
suite_names("${SERIAL}" serial_suites)
suite_names("${SIBLING_APPS}" sibling_suites)

# A suite's line ends with its dot, its tests' lines begin with blanks; the
# comments after a name (a parameter's or type's value, which may hold any
# character) are dropped first.
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(line MATCHES "^  [^ ]" AND DEFINED suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

set(filter_tail "")
if(EXCLUDE)
  set(filter_tail "-${EXCLUDE}")
endif()
set(script "# Written by SuiteTests.cmake from ${PROGRAM} --gtest_list_tests\n")
foreach(suite IN LISTS suites)
  set(label unit)
  if(suite MATCHES "Desktop$")
    set(label desktop)
  elseif(suite MATCHES "Network$")
    set(label network)
  endif()
  set(cost ${count_${suite}})
  set(lock "")
  if(suite IN_LIST sibling_suites)
    set(lock sibling-apps)
  elseif(suite IN_LIST serial_suites)
    set(lock "${SERIAL_LOCK}")
  endif()
  string(APPEND script "add_test([==[${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*${filter_tail}]==])\n")
  string(APPEND script "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${DIRECTORY}]==]"
                       " LABELS ${label} TIMEOUT ${TIMEOUT}")
  if(lock)
    math(EXPR cost "${cost} + 1000")
    string(APPEND script " RESOURCE_LOCK [==[${lock}]==]")
  endif()
  string(APPEND script " COST ${cost})\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")
