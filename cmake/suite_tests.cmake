# Writes a CTest file for the GoogleTest suites of TEST_EXECUTABLE. The suites named in
# COSTS, the slow ones, each get a test of their own, running that suite's cases in one
# process, with the cost that orders a first run. The quick rest share two tests: a
# sanitized process costs a fifth of a second to start and stop, more than most quick
# suites take, and one process per case spent more than the cases themselves. So that
# any suite runs by its name (ctest -R Suite), each quick one also gets a test of its
# own, labelled `suite` instead of LABEL, which a run by label leaves out.
#
# cmake -D TEST_EXECUTABLE=... -D OUT=... -D LABEL=... [-D TIMEOUT=...] [-D COSTS=Suite=s,...]
#       [-D QUICK=name] -P suite_tests.cmake
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}): ${errors}")
endif()
if(NOT TIMEOUT)
  set(TIMEOUT 1500)
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(text "")
set(quick_1 "")
set(quick_2 "")
set(turn 1)
foreach(line IN LISTS lines)
  # A suite's line starts in the first column: "Suite." or "Prefix/Suite/0.  # TypeParam ...".
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    string(REGEX MATCH "(^|,)${suite}=([0-9]+)" cost "${COSTS}")
    if(cost OR NOT QUICK)
      string(APPEND text "add_test([=[${suite}]=] [==[${TEST_EXECUTABLE}]==] [=[--gtest_filter=${suite}.*]=])\n")
      string(APPEND text "set_tests_properties([=[${suite}]=] PROPERTIES LABELS [=[${LABEL}]=] TIMEOUT ${TIMEOUT})\n")
      if(cost)
        string(APPEND text "set_tests_properties([=[${suite}]=] PROPERTIES COST ${CMAKE_MATCH_2})\n")
      endif()
    else()
      string(APPEND text "add_test([=[${suite}]=] [==[${TEST_EXECUTABLE}]==] [=[--gtest_filter=${suite}.*]=])\n")
      string(APPEND text "set_tests_properties([=[${suite}]=] PROPERTIES LABELS suite TIMEOUT ${TIMEOUT})\n")
      # In turn, so that neither half holds all of one test file's suites.
      string(APPEND quick_${turn} "${suite}.*:")
      math(EXPR turn "3 - ${turn}")
    endif()
  endif()
endforeach()
string(REGEX MATCH "(^|,)${QUICK}=([0-9]+)" quick_cost "${COSTS}")
set(quick_cost "${CMAKE_MATCH_2}")
foreach(half 1 2)
  if(NOT quick_${half} STREQUAL "")
    string(REGEX REPLACE ":$" "" filter "${quick_${half}}")
    string(APPEND text "add_test([=[${QUICK}${half}]=] [==[${TEST_EXECUTABLE}]==] [=[--gtest_filter=${filter}]=])\n")
    string(APPEND text "set_tests_properties([=[${QUICK}${half}]=] PROPERTIES LABELS [=[${LABEL}]=] TIMEOUT ${TIMEOUT})\n")
    if(quick_cost)
      string(APPEND text "set_tests_properties([=[${QUICK}${half}]=] PROPERTIES COST ${quick_cost})\n")
    endif()
  endif()
endforeach()
if(text STREQUAL "")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no tests")
endif()
file(WRITE "${OUT}" "${text}")
