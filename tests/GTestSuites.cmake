# Run by CTest before the tests (see rw_add_gtest): lists the tests of one GoogleTest
# executable and writes one CTest entry per test suite into CTEST_FILE. Each entry runs
# its suite's tests in one process: a sanitizer build spends most of a small test's time
# starting the process, so one process per test would cost more than the tests.
function(rw_write_gtest_suites executable working_dir ctest_file)
  execute_process(
    COMMAND "${executable}" --gtest_list_tests
    WORKING_DIRECTORY "${working_dir}"
    TIMEOUT 120
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${executable} failed (${result}):\n${listing}\n${errors}")
  endif()

  # The listing names a suite at the start of a line ("Suite." or "Prefix/Suite.  # TypeParam
  # = ..."), then its tests indented by two spaces.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(enabled_${suite} 0)
    elseif(suite AND line MATCHES "^  ([^ ]+)")
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
        math(EXPR enabled_${suite} "${enabled_${suite}} + 1")
      endif()
    endif()
  endforeach()

  # A suite counts as skipped only when none of its tests passed or failed: GoogleTest
  # then ends its output with the list of skipped tests.
  set(skipped_only "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*$")
  set(content "")
  foreach(suite IN LISTS suites)
    string(APPEND content
      "add_test([==[${suite}]==] [==[${executable}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${working_dir}]==]"
      " TIMEOUT 900 SKIP_REGULAR_EXPRESSION [==[${skipped_only}]==])\n")
    if(enabled_${suite} EQUAL 0)
      string(APPEND content "set_tests_properties([==[${suite}]==] PROPERTIES DISABLED TRUE)\n")
    endif()
  endforeach()
  file(WRITE "${ctest_file}" "${content}")
endfunction()
