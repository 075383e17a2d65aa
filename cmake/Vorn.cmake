# Helpers shared by every folder's CMakeLists: each folder globs its own
# sources, so adding a file never means editing a build script.

# The heavy headers nearly every file includes, parsed once per kind of
# target rather than once per file: most of a file's compile time is
# nlohmann/json, fmt and gtest. Only outside headers, so editing our own
# rebuilds no more than it did; the largest targets add their own
# (vorn_precompile_own). The compiler takes a precompiled header only
# into files built with the code-generation options it was built with
# (position-independent or not), so each kind of target has its own:
# `library` (vorn_library's), `program` (programs, and static libraries
# linked only into programs), `test` (with gtest) and `fuzz` (the fuzz
# targets, whose header's code takes their coverage options). The first
# target of a kind precompiles, the others reuse its work.
set(VORN_PRECOMPILED
  <algorithm> <chrono> <cstdint> <expected> <filesystem> <fstream> <functional> <map> <memory>
  <optional> <string> <string_view> <vector> <fmt/format.h> <nlohmann/json.hpp>)
function(vorn_precompile kind)
  foreach(target ${ARGN})
    get_property(own TARGET ${target} PROPERTY VORN_PRECOMPILE)
    if(own)
      vorn_precompile_own(${kind} ${target} ${own})
      continue()
    endif()
    get_property(first GLOBAL PROPERTY vorn_precompiled_${kind})
    if(first)
      target_precompile_headers(${target} REUSE_FROM ${first})
      # The header was compiled with the first target's macros, those its
      # libraries ask for among them (Boost.URL's BOOST_URL_NO_LIB, toml++'s
      # TOML_SHARED_LIB): a file built without one can't use it
      # (-Winvalid-pch) and parses every header again.
      target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${first},COMPILE_DEFINITIONS>)
      target_compile_options(${target} PRIVATE $<FILTER:$<TARGET_PROPERTY:${first},COMPILE_OPTIONS>,INCLUDE,^-D>)
      vorn_precompiled_code_into(${target} ${first})
    else()
      vorn_precompile_own(${kind} ${target})
      set_property(GLOBAL PROPERTY vorn_precompiled_${kind} ${target})
    endif()
  endforeach()
endfunction()

# A precompiled header of `target`'s own: its kind's headers and the
# project headers given (vorn_library's and vorn_tests' PRECOMPILE), those
# most of its files include and that cost them most: a header's records
# decoded from JSON, a model's inline members. Every file of the target is
# then compiled with them. They are named as the target includes them, so
# that the generated header holds no path of the clone's.
function(vorn_precompile_own kind target)
  set(headers ${VORN_PRECOMPILED})
  if(kind STREQUAL test)
    list(APPEND headers <gmock/gmock.h> <gtest/gtest.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers} ${ARGN})
  vorn_precompiled_code(${target})
  vorn_precompiled_code_into(${target} ${target})
endfunction()

# With clang a precompiled header also carries the machine code of the
# inline functions and templates it holds, compiled once into an object of
# its own (-fmodules-codegen, set in CMakeLists.txt) that each target using
# the header links, rather than again into every file: without it a file's
# own code is a small part of its object. The object is linked as a file,
# not compiled as a source, as a target's files wait for its sources.
function(vorn_precompiled_code owner)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${owner}.dir)
  set(code ${dir}/cmake_pch_code.o)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  get_target_property(pic ${owner} POSITION_INDEPENDENT_CODE)
  if(pic)
    list(APPEND flags ${CMAKE_CXX_COMPILE_OPTIONS_PIC})
  endif()
  # Kept between builds and clones by cmake/pch_code.sh when ccache is there.
  set(launcher)
  if(CCACHE_PROGRAM)
    set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/cmake/pch_code.sh
                 ${dir}/cmake_pch.hxx.pch ${code})
  endif()
  # The header, already compiled, takes no macro from the command line: the
  # driver would say so of the ones the target's options define.
  add_custom_command(OUTPUT ${code}
    COMMAND ${launcher} ${CMAKE_CXX_COMPILER} ${flags} $<TARGET_PROPERTY:${owner},COMPILE_OPTIONS>
            -Wno-unused-command-line-argument ${CMAKE_CXX23_STANDARD_COMPILE_OPTION} -c ${dir}/cmake_pch.hxx.pch -o ${code}
    DEPENDS ${dir}/cmake_pch.hxx.pch
    COMMENT "Compiling the code of ${owner}'s precompiled header"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${owner}_precompiled_code DEPENDS ${code})
  set_property(GLOBAL PROPERTY vorn_precompiled_code_${owner} ${code})
endfunction()

function(vorn_precompiled_code_into target owner)
  get_property(code GLOBAL PROPERTY vorn_precompiled_code_${owner})
  if(code)
    target_link_libraries(${target} PRIVATE ${code})
  endif()
endfunction()

# Unity builds: a library's or test program's files compiled a batch at a
# time, each batch one file including them. Most of an optimised file's
# compile time is the templates it instantiates from the headers it shares
# with its neighbours, so a batch pays for them once: the service's files
# take 15 % less time optimised in batches of 16 than of 8, 27 % less in
# batches of 32. The libraries, on the way to the app's first start, take
# 32 (VornShared 8: most of its phone views' files see into the views'
# namespace); the test programs 8. The files of a batch share one scope:
# a file that clashes with a neighbour (the same name in both anonymous
# namespaces, a file-local alias or `using`) is left out (vorn_unity_alone).
option(VORN_UNITY "Compile libraries and test programs in unity batches" ON)
function(vorn_unity target batch)
  if(VORN_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # g++ takes a batch's files for headers and warns of every class there
    # with a base in an anonymous namespace (a test's fixture), which is
    # sound here: each batch is a file of its own.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# Files compiled on their own in a unity build, named from the folder of the
# calling CMakeLists.txt.
function(vorn_unity_alone)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Sources of a folder tree, main.cpp files left out.
function(vorn_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A library of every source under `dir`; an interface library while the
# folder has no sources yet. `PRECOMPILE headers...`: its own precompiled
# header's project headers (vorn_precompile_own); `UNITY_BATCH n`: its
# files per unity batch, 32 unless given (vorn_unity).
function(vorn_library name type dir)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" UNITY_BATCH PRECOMPILE)
  if(NOT arg_UNITY_BATCH)
    set(arg_UNITY_BATCH 32)
  endif()
  vorn_sources(found ${dir})
  if(found)
    add_library(${name} ${type} ${found})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON LINKER_LANGUAGE CXX
                                             VORN_PRECOMPILE "${arg_PRECOMPILE}")
    vorn_precompile(library ${name})
    vorn_unity(${name} ${arg_UNITY_BATCH})
    target_include_directories(${name} PUBLIC ${dir})
    set(${name}_SCOPE PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir})
    set(${name}_SCOPE INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# One test binary per folder: every *.cpp under `dir` but its support/
# library and its realagent/ tests, linked with gtest_main and the
# libraries given. None while VORN_UNIT_TESTS is off. `PRECOMPILE
# headers...`: its own precompiled header's project headers.
function(vorn_tests name dir)
  if(NOT VORN_UNIT_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PRECOMPILE;LONG")
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER found EXCLUDE REGEX "^${dir}/(support|realagent)/")
  set(VORN_TEST_PRECOMPILE ${arg_PRECOMPILE})
  set(VORN_TEST_LONG ${arg_LONG})
  vorn_test_program(${name} suite "${found}" ${arg_UNPARSED_ARGUMENTS})
endfunction()

# The tests that run the real agents' programs: a program of their own,
# each case a CTest test, so that a case lost to the screens' timing is
# tried again alone.
function(vorn_real_tests name dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/realagent/*.cpp)
  vorn_test_program(${name} case "${found}" ${ARGN})
endfunction()

# A test program of the given sources (none: no program), linked with the
# libraries given and gtest_main, each run under test-reaper. CTest finds
# its tests once it is built:
# each `case` a test, or each `suite` one test running all its cases in one
# process, as a sanitized test program takes longer to start than most of
# its cases take to run. Each case may take 300 s. The suites named LONG
# (vorn_tests'), whose cases each wait a minute or so on whole programs,
# have a test a case, started before the others: the run neither waits on
# them one after another nor ends on them alone.
function(vorn_test_program name each sources)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
  # Run under test-reaper, which ends what the test leaves running.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR $<TARGET_FILE:test-reaper>)
  add_dependencies(${name} test-reaper)
  set_target_properties(${name} PROPERTIES VORN_PRECOMPILE "${VORN_TEST_PRECOMPILE}")
  vorn_precompile(test ${name})
  vorn_unity(${name} 8)
  # gcc 12 at -O2 finds overflows inside its own string, atomic and json
  # headers once a batch inlines the tests' string sums into one body:
  # false alarms that name no line of ours.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
                           -Wno-maybe-uninitialized)
  endif()
  # Where the build and the checkout are, found at run time (test_paths.h).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/base/tests/support)
  if(each STREQUAL case)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    return()
  endif()
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  string(REPLACE ";" "," long "${VORN_TEST_LONG}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D program=$<TARGET_FILE:${name}> -D reaper=$<TARGET_FILE:test-reaper>
            -D dir=${CMAKE_CURRENT_BINARY_DIR}
            -D seconds=300 -D long=${long} -D out=${suites} -P ${CMAKE_SOURCE_DIR}/cmake/suites.cmake
    BYPRODUCTS ${suites} VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include} "if(EXISTS [==[${suites}]==])\n  include([==[${suites}]==])\nelse()\n"
                        "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

