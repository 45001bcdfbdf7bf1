# Shared build settings for the project's own code.
# Replays must give the same numbers everywhere: no fused multiply-add, no fast-math.
# -Wrestrict is kept as a warning: GCC 12 reports false ones from its own string headers at -O3.
set(SKYHOP_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND SKYHOP_WARNINGS -Wno-error=restrict)
else()
  # typeid(*component) on a smart pointer's target is the point of those lines.
  list(APPEND SKYHOP_WARNINGS -Wno-potentially-evaluated-expression)
endif()

function(skyhop_target_options target)
  target_compile_options(${target} PRIVATE ${SKYHOP_WARNINGS} -ffp-contract=off -fno-fast-math)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# skyhop_library(name SOURCES a.cpp ... LIBS dep ...)
function(skyhop_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  skyhop_target_options(${name})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# skyhop_test(name SOURCES a.cpp ... LIBS dep ...): one GoogleTest program, its cases listed to CTest.
function(skyhop_test name)
  if(NOT SKYHOP_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET skyhop_failed_suite_setup)
    add_library(skyhop_failed_suite_setup OBJECT ${PROJECT_SOURCE_DIR}/tests/support/FailedSuiteSetup.cpp)
    skyhop_target_options(skyhop_failed_suite_setup)
    target_link_libraries(skyhop_failed_suite_setup PRIVATE GTest::gtest)
  endif()
  add_executable(${name} ${A_SOURCES})
  skyhop_target_options(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} skyhop_failed_suite_setup GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE SKYHOP_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             SKYHOP_BINARY_DIR="${PROJECT_BINARY_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "SKYHOP_BIN=${PROJECT_BINARY_DIR}")
endfunction()

# skyhop_bench(name SOURCES a.cpp ... LIBS dep ...)
function(skyhop_bench name)
  if(NOT SKYHOP_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  skyhop_target_options(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
endfunction()
