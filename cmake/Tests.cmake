# Registers a package's GoogleTest executable with CTest. Suites whose name ends in
# "Desktop" need the private D-Bus session, keyring or X display of
# scripts/desktop-session and carry the label "desktop"; suites ending in "Network"
# talk HTTP on 127.0.0.1 and carry "network"; all others are "unit".
#
#   package_tests(target [SERIAL suite.* …])
#
# Unit suites named after SERIAL run one at a time: they start the zivuzove
# command, and a command running for one test is a running app to another's.
function(package_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SERIAL")
  set(exclusions "*Desktop.*:*Network.*")
  if(arg_SERIAL)
    list(JOIN arg_SERIAL ":" serial)
    gtest_discover_tests(${target}
      TEST_FILTER "${serial}-${exclusions}"
      PROPERTIES LABELS unit TIMEOUT 120 RESOURCE_LOCK "${target}-serial"
      DISCOVERY_TIMEOUT 60)
    set(exclusions "${exclusions}:${serial}")
  endif()
  gtest_discover_tests(${target}
    TEST_FILTER "*-${exclusions}"
    PROPERTIES LABELS unit TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${target}
    TEST_FILTER "*Network.*"
    PROPERTIES LABELS network TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
  gtest_discover_tests(${target}
    TEST_FILTER "*Desktop.*"
    PROPERTIES LABELS desktop TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
endfunction()
