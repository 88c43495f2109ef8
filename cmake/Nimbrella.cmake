# Each subsystem is its own static library so that a subsystem's tests build
# without the rest of the program.
function(nimbrella_subsystem name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(nimbrella_${name} STATIC ${ARG_SOURCES})
  target_include_directories(nimbrella_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(nimbrella_${name} PUBLIC nimbrella_platform ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY NIMBRELLA_SUBSYSTEMS nimbrella_${name})
endfunction()

# A GoogleTest executable registered with ctest. Discovery runs before each
# test rather than at build time, which would need a display.
function(nimbrella_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE nimbrella_testsupport ${ARG_LIBS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
