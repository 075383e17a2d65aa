# Run after a test program is built (vorn_test_program): writes the CTest
# file `out` with one test per gtest suite of `program`, run under `reaper`
# in `dir`, each given `seconds` a case.
execute_process(COMMAND ${program} --gtest_list_tests
  WORKING_DIRECTORY ${dir} OUTPUT_VARIABLE listed RESULT_VARIABLE failed TIMEOUT 60)
if(failed)
  message(FATAL_ERROR "${program} --gtest_list_tests: ${failed}\n${listed}")
endif()
# gtest lists each suite ("Suite." or "Prefix/Suite.  # TypeParam = ...")
# followed by its cases, indented.
string(REPLACE ";" "," listed "${listed}")
string(REPLACE "\n" ";" lines "${listed}")
set(tests "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.")
    set(suite ${CMAKE_MATCH_1})
    set(cases_${suite} 0)
    list(APPEND suites ${suite})
  elseif(line MATCHES "^  [^ ]" AND suite)
    math(EXPR cases_${suite} "${cases_${suite}} + 1")
  endif()
endforeach()
foreach(suite IN LISTS suites)
  math(EXPR timeout "${seconds} * ${cases_${suite}}")
  string(APPEND tests
    "add_test([==[${suite}]==] [==[${reaper}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${dir}]==] TIMEOUT ${timeout})\n")
endforeach()
file(WRITE ${out} "${tests}")
