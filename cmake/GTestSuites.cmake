# Run by ctest before it runs tests (see nimbrella_discover_suites): lists the
# GoogleTest suites of one executable, once per build of it, and adds a test
# for each suite, except those that run only elsewhere (on a display of their
# own). Expects NIMBRELLA_TEST_TARGET, NIMBRELLA_TEST_EXECUTABLE,
# NIMBRELLA_TEST_LIST, NIMBRELLA_TEST_ENVIRONMENT, NIMBRELLA_TEST_ELSEWHERE
# and NIMBRELLA_CMAKE.

if(NOT EXISTS "${NIMBRELLA_TEST_EXECUTABLE}")
  add_test("${NIMBRELLA_TEST_TARGET}_NOT_BUILT" "${NIMBRELLA_TEST_TARGET}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${NIMBRELLA_TEST_LIST}" OR "${NIMBRELLA_TEST_EXECUTABLE}" IS_NEWER_THAN "${NIMBRELLA_TEST_LIST}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${NIMBRELLA_TEST_LIST}")
  execute_process(
    COMMAND "${NIMBRELLA_CMAKE}" -E env ${NIMBRELLA_TEST_ENVIRONMENT}
            "${NIMBRELLA_TEST_EXECUTABLE}" --gtest_list_tests
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_QUIET
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    # A test that fails the same way, so the other executables still run;
    # listing is tried again next time.
    add_test("${NIMBRELLA_TEST_TARGET}.listing" "${NIMBRELLA_TEST_EXECUTABLE}" --gtest_list_tests)
    return()
  endif()
  set(suites "")
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suite lines start in column one: "Suite." or "Prefix/Suite/0.  # TypeParam = int".
    if(line MATCHES "^([^ #]+)\\.( *#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "^DISABLED_")
        list(APPEND suites "${suite}")
      endif()
    endif()
  endforeach()
  file(WRITE "${NIMBRELLA_TEST_LIST}" "set(NIMBRELLA_TEST_SUITES [==[${suites}]==])\n")
endif()
include("${NIMBRELLA_TEST_LIST}")
# ctest reads this without policies: list(FIND), not IN_LIST.
list(FIND NIMBRELLA_TEST_ELSEWHERE "*" all_elsewhere)
foreach(suite IN LISTS NIMBRELLA_TEST_SUITES)
  list(FIND NIMBRELLA_TEST_ELSEWHERE "${suite}" elsewhere)
  if(NOT all_elsewhere EQUAL -1 OR NOT elsewhere EQUAL -1)
    continue()
  endif()
  add_test("${suite}" "${NIMBRELLA_TEST_EXECUTABLE}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES
    ENVIRONMENT "${NIMBRELLA_TEST_ENVIRONMENT}"
    SKIP_REGULAR_EXPRESSION "All tests of this run were skipped")
endforeach()
