# Test names: the target is <folder>_<unit> in snake case, where <folder> is the folder under
# tests/ and <unit> the unit under test, without repeating the folder's name at its start
# (tests/server ServerActions: server_actions; tests/net JsonWriter: net_json_writer;
# tests/widgets GridView: widgets_grid_view). Its class is Test + the target in CamelCase
# (TestServerActions, TestNetJsonWriter, TestWidgetsGridView).
#
# Every suite fails a test on an object made with a parent of another thread; window suites
# (labels ui and e2e) also on an item view's warning of an editor that is not its own and on a
# write sent outside a write step (tests/support/ItemViewWarnings.cpp).
#
# A test function that hangs fails after this long with its stack, well before CTest's limit of
# a suite.
set(QT_TEST_FUNCTION_TIMEOUT_MS 120000)

function(guard_item_view_warnings target labels)
  if(labels MATCHES "(^|;)(ui|e2e)(;|$)")
    target_link_libraries(${target} PRIVATE item_view_warnings)
  else()
    target_link_libraries(${target} PRIVATE thread_warnings)
  endif()
endfunction()

# add_qt_test(NAME name SOURCES a.cpp... LIBS lib... LABELS unit|ui|server|e2e)
# One Qt Test executable, registered with CTest; widget suites run offscreen.
function(add_qt_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  guard_item_view_warnings(${T_NAME} "${T_LABELS}")
  target_compile_definitions(${T_NAME} PRIVATE
    TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=${QT_TEST_FUNCTION_TIMEOUT_MS}"
    TIMEOUT 600)
endfunction()

# add_x11_test(NAME name SOURCES a.cpp... LIBS lib... LABELS ... [SCALES 1.5...])
# One Qt Test executable on a real X server: CTest runs it on an Xvfb of its own
# (tools/xvfb-test.sh) at 1600 x 900 once with openbox, which the test starts itself (name), and once without a window manager
# (name_bare); each scale factor adds a run with openbox at that scale (name_scale150).
find_program(XVFB Xvfb)
function(add_x11_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;SCALES" ${ARGN})
  if(NOT XVFB)
    message(WARNING "Xvfb not found (Debian xvfb): the X11 suite ${T_NAME} is not registered")
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  guard_item_view_warnings(${T_NAME} "${T_LABELS}")
  target_compile_definitions(${T_NAME} PRIVATE
    TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(runs "${T_NAME}|openbox|1" "${T_NAME}_bare|none|1")
  foreach(scale ${T_SCALES})
    string(REPLACE "." "" percent "${scale}")
    string(LENGTH "${percent}" digits)
    if(digits LESS 3)
      string(APPEND percent "0")
    endif()
    list(APPEND runs "${T_NAME}_scale${percent}|openbox|${scale}")
  endforeach()
  foreach(run ${runs})
    string(REPLACE "|" ";" parts "${run}")
    list(GET parts 0 test)
    list(GET parts 1 manager)
    list(GET parts 2 scale)
    add_test(NAME ${test}
      COMMAND ${CMAKE_SOURCE_DIR}/tools/xvfb-test.sh "-screen 0 1600x900x24 -nolisten tcp" $<TARGET_FILE:${T_NAME}>)
    set_tests_properties(${test} PROPERTIES
      LABELS "${T_LABELS};x11"
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;X11_TEST_WM=${manager};QT_SCALE_FACTOR=${scale};QTEST_FUNCTION_TIMEOUT=${QT_TEST_FUNCTION_TIMEOUT_MS}"
      TIMEOUT 600)
  endforeach()
endfunction()
