# Test names: the target is <folder>_<unit> in snake case, where <folder> is the folder under
# tests/ and <unit> the unit under test, without repeating the folder's name at its start
# (tests/server ServerActions: server_actions; tests/net JsonWriter: net_json_writer;
# tests/widgets GridView: widgets_grid_view). Its class is Test + the target in CamelCase
# (TestServerActions, TestNetJsonWriter, TestWidgetsGridView).
#
# add_qt_test(NAME name SOURCES a.cpp... LIBS lib... LABELS unit|ui|server|e2e)
# One Qt Test executable, registered with CTest; widget suites run offscreen.
function(add_qt_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE
    TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 600)
endfunction()
