# Shared helpers for the test, benchmark and fuzz folders.
find_package(GTest REQUIRED)
include(GoogleTest)

set(VELMORA_FIXTURES_DIR ${CMAKE_SOURCE_DIR}/tests/fixtures)

# The Windows build leaves out the tests that drive POSIX itself (fork and
# signals, FIFOs, symbolic links, Linux capabilities, close-on-exec flags);
# tests/platform/windows covers that ground through the Windows API. Every other
# test gets the few POSIX helpers the shared test code uses (WindowsPosix.h).
set(VELMORA_POSIX_ONLY_TESTS test_veziz test_veziz_copy test_CopyToPlayer test_Scan test_Process test_System
    test_M3uImport test_PlaylistFiles test_RegistryStore test_CorvUtil test_Files)

# velmora_add_test(NAME test_x SOURCES a.cpp ... LIBS lib ...)
# A GoogleTest executable whose cases ctest lists one by one.
function(velmora_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(WIN32 AND T_NAME IN_LIST VELMORA_POSIX_ONLY_TESTS)
    # The target stays (callers set its properties) but is never built.
    add_executable(${T_NAME} EXCLUDE_FROM_ALL ${T_SOURCES})
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(WIN32)
    target_compile_options(${T_NAME} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/WindowsPosix.h)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${T_NAME} PRIVATE VELMORA_FIXTURES_DIR="${VELMORA_FIXTURES_DIR}")
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()

# velmora_add_qt_test(NAME test_x SOURCES a.cpp ... LIBS lib ...)
# A Qt Test executable run on the offscreen platform, so no display is needed.
# Leaks are checked as in every other test, less the few that Qt keeps for the
# life of the process (tests/gui/lsan-qt.supp).
function(velmora_add_qt_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Test)
  target_compile_definitions(${T_NAME} PRIVATE VELMORA_FIXTURES_DIR="${VELMORA_FIXTURES_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/gui/lsan-qt.supp:print_suppressions=0")
endfunction()
