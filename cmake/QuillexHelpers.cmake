# Adds every immediate subfolder of DIR that has its own CMakeLists.txt, so that a new
# capability folder needs no edit of its parent.
function(quillex_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# quillex_add_test(<name>
#   SOURCES <files...>            test sources (GoogleTest)
#   LIBS <targets...>             usually quillbase or quillex_app
#   APP core|gui|widgets          which Qt application object the test main creates (default gui)
#   LABELS <labels...>            e.g. x11, webengine, network, secret, slow
#   TIMEOUT <seconds>             default 300
#   SERIAL                        run alone (tests that drive real X input or share a display)
#   ENVIRONMENT <VAR=value...>)
#
# The test main gives every test process its own temporary HOME, XDG folders,
# QUILLEX_STATE_DIR and QUILLEX_MODEL_DIR, so no test touches a real user's files.
function(quillex_add_test name)
  cmake_parse_arguments(T "SERIAL" "APP;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT T_APP)
    set(T_APP gui)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  if(T_APP STREQUAL "core")
    target_compile_definitions(${name} PRIVATE QUILLEX_TEST_APP=0)
  elseif(T_APP STREQUAL "gui")
    target_compile_definitions(${name} PRIVATE QUILLEX_TEST_APP=1)
  elseif(T_APP STREQUAL "widgets")
    target_compile_definitions(${name} PRIVATE QUILLEX_TEST_APP=2)
  else()
    message(FATAL_ERROR "quillex_add_test: unknown APP ${T_APP}")
  endif()
  # A test of the application carries the web layer in itself, as the program loads it, and
  # settles the process as the program does before its application object.
  if("quillex_app" IN_LIST T_LIBS)
    list(APPEND T_LIBS quillex_web_linked)
    target_compile_definitions(${name} PRIVATE QUILLEX_TEST_SETTLES_PROCESS=1)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} quillex_testsupport GTest::gtest GTest::gmock Qt6::Test)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set(env "QUILLEX_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "QUILLEX_BINARY_DIR=${CMAKE_BINARY_DIR}" ${T_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# With Ninja, AUTOMOC does not notice a Q_OBJECT header newly added to a globbed source list:
# its depfile only names headers it saw before, and AUTOGEN_TARGET_DEPENDS is order-only.
# When the list changes at configure time, drop the autogen stamp so moc runs again.
function(quillex_autogen_tracks_sources target)
  get_target_property(sources ${target} SOURCES)
  list(JOIN sources "\n" text)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL "${text}")
    file(WRITE ${list_file} "${text}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
