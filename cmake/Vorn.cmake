# Helpers shared by every folder's CMakeLists: each folder globs its own
# sources, so adding a file never means editing a build script.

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
    target_include_directories(${name} PUBLIC ${dir})
    set(${name}_SCOPE PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir})
    set(${name}_SCOPE INTERFACE PARENT_SCOPE)
  endif()
endfunction()

# One test binary per folder: every *.cpp under `dir` but its support/
# library, linked with gtest_main.
function(vorn_tests name dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER found EXCLUDE REGEX "^${dir}/support/")
  if(NOT found)
    return()
  endif()
  add_executable(${name} ${found})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VORN_BUILD_DIR="${CMAKE_BINARY_DIR}"
    VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
