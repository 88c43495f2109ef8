# Each subsystem is its own static library so that a subsystem's tests build
# without the rest of the program. It links the whole platform layer unless
# it names the part it needs (PLATFORM nimbrella_storage).
function(nimbrella_subsystem name)
  cmake_parse_arguments(ARG "" "PLATFORM" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_PLATFORM)
    set(ARG_PLATFORM nimbrella_platform)
  endif()
  add_library(nimbrella_${name} STATIC ${ARG_SOURCES})
  target_include_directories(nimbrella_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(nimbrella_${name} PUBLIC ${ARG_PLATFORM} ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY NIMBRELLA_SUBSYSTEMS nimbrella_${name})
endfunction()

# A module of the program: a shared library that the program loads when a
# part needing `LIBS` is first used (ProgramModule), kept beside the
# application module and installed with it. Only its entry points, marked
# visibility("default"), are exported.
set(NIMBRELLA_MODULE_FOLDER ${CMAKE_INSTALL_LIBDIR}/nimbrella)
function(nimbrella_module target file)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${file}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL)
  # A sanitized build's runtime is linked into the executables only, so its
  # modules keep references to it open.
  if(NOT NIMBRELLA_FUZZ)
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${NIMBRELLA_MODULE_FOLDER})
endfunction()

# A GoogleTest executable registered with ctest, one ctest test per suite.
function(nimbrella_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE nimbrella_testsupport ${ARG_LIBS})
  nimbrella_discover_suites(${name} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Registers one ctest test per GoogleTest suite of `target`, run with the
# given environment, except the suites that run only elsewhere
# (nimbrella_suites_run_elsewhere). A process per test spent most of its
# time starting Qt.
# The suites are listed when ctest runs (listing needs the built executable
# and, at build time, would need a display), again after each rebuild.
set(NIMBRELLA_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GTestSuites.cmake)
function(nimbrella_discover_suites target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"set(NIMBRELLA_TEST_TARGET [==[${target}]==])
set(NIMBRELLA_TEST_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
set(NIMBRELLA_TEST_LIST [==[${base}.cmake]==])
set(NIMBRELLA_TEST_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
set(NIMBRELLA_TEST_ELSEWHERE [==[$<TARGET_PROPERTY:${target},NIMBRELLA_SUITES_ELSEWHERE>]==])
set(NIMBRELLA_CMAKE [==[${CMAKE_COMMAND}]==])
include([==[${NIMBRELLA_GTEST_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# Suites of `target` that can only run under the conditions of a test of
# their own (a display, a PAM test stack): the per-suite run, where they
# would only skip, leaves them out; "*" stands for every suite.
function(nimbrella_suites_run_elsewhere target)
  set_property(TARGET ${target} APPEND PROPERTY NIMBRELLA_SUITES_ELSEWHERE ${ARGN})
endfunction()
