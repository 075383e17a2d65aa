# Helpers shared by every folder's CMakeLists: each folder globs its own
# sources, so adding a file never means editing a build script.

# The heavy headers nearly every file includes, parsed once per kind of
# target rather than once per file: most of a file's compile time is
# nlohmann/json, fmt and gtest. Only outside headers, so editing our own
# rebuilds no more than it did. The compiler takes a precompiled header only
# into files built with the code-generation options it was built with
# (position-independent or not), so each kind of target has its own:
# `library` (vorn_library's), `program` (programs, and static libraries
# linked only into programs) and `test` (with gtest). The first target of a
# kind precompiles, the others reuse its work.
set(VORN_PRECOMPILED
  <algorithm> <chrono> <cstdint> <expected> <filesystem> <fstream> <functional> <map> <memory>
  <optional> <string> <string_view> <vector> <fmt/format.h> <nlohmann/json.hpp>)
function(vorn_precompile kind)
  set(headers ${VORN_PRECOMPILED})
  if(kind STREQUAL test)
    list(APPEND headers <gmock/gmock.h> <gtest/gtest.h>)
  endif()
  foreach(target ${ARGN})
    get_property(first GLOBAL PROPERTY vorn_precompiled_${kind})
    if(first)
      target_precompile_headers(${target} REUSE_FROM ${first})
    else()
      target_precompile_headers(${target} PRIVATE ${headers})
      set_property(GLOBAL PROPERTY vorn_precompiled_${kind} ${target})
    endif()
  endforeach()
endfunction()

# Sources of a folder tree, main.cpp files left out.
function(vorn_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A library of every source under `dir`; an interface library while the
# folder has no sources yet.
function(vorn_library name type dir)
  vorn_sources(found ${dir})
  if(found)
    add_library(${name} ${type} ${found})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON LINKER_LANGUAGE CXX)
    vorn_precompile(library ${name})
    target_include_directories(${name} PUBLIC ${dir})
    set(${name}_SCOPE PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir})
    set(${name}_SCOPE INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# One test binary per folder: every *.cpp under `dir` but its support/
# library and its realagent/ tests, linked with gtest_main. None while
# VORN_UNIT_TESTS is off.
function(vorn_tests name dir)
  if(NOT VORN_UNIT_TESTS)
    return()
  endif()
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER found EXCLUDE REGEX "^${dir}/(support|realagent)/")
  vorn_test_program(${name} suite "${found}" ${ARGN})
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
# its cases take to run. Each case may take 300 s.
function(vorn_test_program name each sources)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
  # Run under test-reaper, which ends what the test leaves running.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR $<TARGET_FILE:test-reaper>)
  add_dependencies(${name} test-reaper)
  vorn_precompile(test ${name})
  target_compile_definitions(${name} PRIVATE
    VORN_BUILD_DIR="${CMAKE_BINARY_DIR}"
    VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(each STREQUAL case)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    return()
  endif()
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D program=$<TARGET_FILE:${name}> -D reaper=$<TARGET_FILE:test-reaper>
            -D dir=${CMAKE_CURRENT_BINARY_DIR}
            -D seconds=300 -D out=${suites} -P ${CMAKE_SOURCE_DIR}/cmake/suites.cmake
    BYPRODUCTS ${suites} VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include} "if(EXISTS [==[${suites}]==])\n  include([==[${suites}]==])\nelse()\n"
                        "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# The programs a person runs (and the shared libraries they load), built as
# a release carries them: in an optimised build their debug information is
# split off after linking into <file>.debug beside them, which gdb finds
# through the link left in the file. The app copies the service into each
# person's data folder, so its size is paid there. The sanitizer builds
# keep theirs.
function(vorn_release_programs)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR VORN_SANITIZE)
    return()
  endif()
  foreach(target ${ARGN})
    set(file $<TARGET_FILE:${target}>)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${file}.debug ${file}
      VERBATIM)
  endforeach()
endfunction()
