# tonvale_add_test(NAME SOURCES... [OWN_MAIN] [LIBS lib...])
# One GoogleTest program. Its cases are discovered one by one (in a cross
# build through its emulator); in the Windows build the whole program is one
# CTest test run under Wine, because discovery would start Wine at build time.
function(tonvale_add_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_OWN_MAIN)
    set(gtest_lib GTest::gtest)
  else()
    set(gtest_lib GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tonvale_test_support ${gtest_lib})
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    # Windows tests share one display and its keyboard focus: one at a time.
    set_tests_properties(${name} PROPERTIES LABELS windows TIMEOUT 900 RESOURCE_LOCK wine_display)
  elseif(CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${name} PROPERTIES LABELS emulated TIMEOUT 600)
  else()
    gtest_discover_tests(${name} PROPERTIES LABELS native TIMEOUT 600)
  endif()
endfunction()
