# Shared helpers for the test, benchmark and fuzz folders.
find_package(GTest REQUIRED)
include(GoogleTest)

set(VELMORA_FIXTURES_DIR ${CMAKE_SOURCE_DIR}/tests/fixtures)

# velmora_add_test(NAME test_x SOURCES a.cpp ... LIBS lib ...)
# A GoogleTest executable whose cases ctest lists one by one.
function(velmora_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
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
