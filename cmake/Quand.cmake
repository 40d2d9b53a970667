# quand_test(NAME [OWN_FOLDER] SOURCES... LIBS ...): one GoogleTest exe whose cases CTest runs one process each.
# OWN_FOLDER puts the exe in bin/NAME.host/: for tests in which the test process itself plays a host, so
# that what a by-hand run of the simulator leaves in bin (its vesp.dat) is never beside it.
# OWN_TRAY FILTER: the cases that gtest filter selects read balloons or play the notification area. They
# run in the prefix whose notification area is theirs alone (QUAND_OWN_TRAY, see cmake/wine-run.sh), one
# at a time.
function(quand_test name)
  cmake_parse_arguments(QT "OWN_FOLDER" "OWN_TRAY" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  if(QT_OWN_FOLDER)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}.host)
  endif()
  target_link_libraries(${name} PRIVATE quand_test_support ${QT_LIBS} GTest::gmock_main)
  # Discovery runs under Wine at test time, when ./run has the prefix and server up.
  if(QT_OWN_TRAY)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "-${QT_OWN_TRAY}"
                         PROPERTIES TIMEOUT 240)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_FILTER "${QT_OWN_TRAY}"
                         PROPERTIES TIMEOUT 240 ENVIRONMENT QUAND_OWN_TRAY=1 RESOURCE_LOCK own_tray)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         PROPERTIES TIMEOUT 240)
  endif()
endfunction()

# quand_split_debug_on_link(): from here on every exe and DLL leaves its link stripped, its debug information in
# FILE.debug beside it, found again by debuggers through the debug link. Under Wine a program's image is read
# into private memory whole, so debug sections left in it cost every process megabytes. It changes the link
# rules themselves, so a program added anywhere later gets it without a line of its own.
macro(quand_split_debug_on_link)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy of the toolchain not found: cannot split the debug information")
  endif()
  set(quand_split_debug_steps
      " && ${CMAKE_OBJCOPY} --only-keep-debug <TARGET> <TARGET>.debug"
      " && ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=<TARGET>.debug <TARGET>")
  string(CONCAT quand_split_debug_steps ${quand_split_debug_steps})
  foreach(lang C CXX)
    foreach(rule LINK_EXECUTABLE CREATE_SHARED_LIBRARY CREATE_SHARED_MODULE)
      if(DEFINED CMAKE_${lang}_${rule} AND NOT CMAKE_${lang}_${rule} MATCHES "--add-gnu-debuglink")
        string(APPEND CMAKE_${lang}_${rule} "${quand_split_debug_steps}")
      endif()
    endforeach()
  endforeach()
endmacro()

# quand_script_host(TARGET): what every script host's exe needs beyond its sources. Its main thread runs
# the script engines, and Wine's 64-bit JScript compiles an expression by recursion: the deepest one a
# status record can carry (16,000 terms of "1+1+...") needs far more than the default 2 MB of stack.
# 16 MB is reserved, not committed: it costs address space only.
function(quand_script_host target)
  target_link_options(${target} PRIVATE -Wl,--stack,16777216)
endfunction()
