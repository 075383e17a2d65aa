# Run after a test program is built (vorn_test_program): writes the CTest
# file `out` with one test per gtest suite of `program`, run under `reaper`
# in `dir`, each given `seconds` a case; each suite in `long` has a test a
# case instead. A tree without timings of its own yet (a fresh clone) starts
# those cases first, then the suites with most cases: the run doesn't end
# on a long one alone.
execute_process(COMMAND ${program} --gtest_list_tests
  WORKING_DIRECTORY ${dir} OUTPUT_VARIABLE listed RESULT_VARIABLE failed TIMEOUT 60)
if(failed)
  message(FATAL_ERROR "${program} --gtest_list_tests: ${failed}\n${listed}")
endif()
# gtest lists each suite ("Suite." or "Prefix/Suite.  # TypeParam = ...")
# followed by its cases, indented.
string(REPLACE ";" "," listed "${listed}")
string(REPLACE "," ";" long "${long}")
string(REPLACE "\n" ";" lines "${listed}")
set(tests "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.")
    set(suite ${CMAKE_MATCH_1})
    set(cases_${suite} 0)
    list(APPEND suites ${suite})
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    math(EXPR cases_${suite} "${cases_${suite}} + 1")
    list(APPEND names_${suite} ${CMAKE_MATCH_1})
  endif()
endforeach()
foreach(suite IN LISTS suites)
  list(FIND long "${suite}" at)
  if(at GREATER -1)
    foreach(case IN LISTS names_${suite})
      string(APPEND tests
        "add_test([==[${suite}.${case}]==] [==[${reaper}]==] [==[${program}]==] [==[--gtest_filter=${suite}.${case}]==])\n"
        "set_tests_properties([==[${suite}.${case}]==] PROPERTIES WORKING_DIRECTORY [==[${dir}]==] TIMEOUT ${seconds}"
        " COST 1000)\n")
    endforeach()
    continue()
  endif()
  math(EXPR timeout "${seconds} * ${cases_${suite}}")
  string(APPEND tests
    "add_test([==[${suite}]==] [==[${reaper}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${dir}]==] TIMEOUT ${timeout}"
    " COST ${cases_${suite}})\n")
endforeach()
file(WRITE ${out} "${tests}")
