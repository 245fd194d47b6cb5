# Writes a CTest file with one test per GoogleTest suite of TEST_EXECUTABLE, each running
# that suite's cases in one process. A suite's cases share what its set-up loads (the
# assets, the stand-in pictures), and a sanitized process costs a fifth of a second to
# start and stop, so one process per case spent more than the cases themselves.
#
# cmake -D TEST_EXECUTABLE=... -D OUT=... -D LABEL=... [-D TIMEOUT=...] [-D COSTS=Suite=s,...]
#       -P suite_tests.cmake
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
foreach(line IN LISTS lines)
  # A suite's line starts in the first column: "Suite." or "Prefix/Suite/0.  # TypeParam ...".
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND text "add_test([=[${suite}]=] [==[${TEST_EXECUTABLE}]==] [=[--gtest_filter=${suite}.*]=])\n")
    string(APPEND text "set_tests_properties([=[${suite}]=] PROPERTIES LABELS [=[${LABEL}]=] TIMEOUT ${TIMEOUT})\n")
    # The order of a first run, before CTest has timings of its own.
    string(REGEX MATCH "(^|,)${suite}=([0-9]+)" cost "${COSTS}")
    if(cost)
      string(APPEND text "set_tests_properties([=[${suite}]=] PROPERTIES COST ${CMAKE_MATCH_2})\n")
    endif()
  endif()
endforeach()
if(text STREQUAL "")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no tests")
endif()
file(WRITE "${OUT}" "${text}")
