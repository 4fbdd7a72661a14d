# Read by CTest as it starts: one test for each GoogleTest suite of the
# binary SUITES_BINARY, named SUITES_PREFIX and the suite's name, which runs
# that suite's cases in one process and shows only those that fail, each by
# its name. Suites run side by side with CTest's jobs.
execute_process(COMMAND "${SUITES_BINARY}" --gtest_list_tests
  OUTPUT_VARIABLE listed ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  # The binary is missing or broken: a test that runs it shows why.
  add_test("${SUITES_PREFIX}listing" "${SUITES_BINARY}" --gtest_list_tests)
  return()
endif()
# Each suite may take SUITES_CASE_TIMEOUT seconds for each of its cases, as
# a test of its own would.
function(add_suite suite cases)
  if(suite)
    add_test("${SUITES_PREFIX}${suite}" "${SUITES_BINARY}" "--gtest_filter=${suite}.*" --gtest_brief=1)
    math(EXPR timeout "${cases} * ${SUITES_CASE_TIMEOUT}")
    set_tests_properties("${SUITES_PREFIX}${suite}" PROPERTIES TIMEOUT ${timeout})
  endif()
endfunction()

string(REPLACE "\n" ";" lines "${listed}")
set(suite "")
set(cases 0)
foreach(line IN LISTS lines)
  # A suite's line starts in the first column: "Name." or "Prefix/Name.",
  # perhaps with a comment after it; its cases follow, indented.
  if(line MATCHES "^([^ #]+)\\.")
    add_suite("${suite}" ${cases})
    set(suite "${CMAKE_MATCH_1}")
    set(cases 0)
  elseif(line MATCHES "^  [^ ]")
    math(EXPR cases "${cases} + 1")
  endif()
endforeach()
add_suite("${suite}" ${cases})
