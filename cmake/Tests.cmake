# Registers a package's GoogleTest executable with CTest. Suites whose name ends in
# "Desktop" need the private D-Bus session, keyring or X display of
# scripts/desktop-session and carry the label "desktop"; suites ending in "Network"
# talk HTTP on 127.0.0.1 and carry "network"; all others are "unit".
function(package_tests target)
  gtest_discover_tests(${target}
    TEST_FILTER "*-*Desktop.*:*Network.*"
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
