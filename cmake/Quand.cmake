# quand_test(NAME SOURCES... LIBS ...): one GoogleTest exe whose cases CTest runs one process each.
function(quand_test name)
  cmake_parse_arguments(QT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  target_link_libraries(${name} PRIVATE quand_test_support ${QT_LIBS} GTest::gmock_main)
  # Discovery runs under Wine at test time, when ./run has the prefix and server up.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 240)
endfunction()
