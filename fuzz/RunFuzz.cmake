# cmake -DMODE=build -DSOURCE_DIR=... -DBUILD_DIR=... -DTARGETS="a;b" -P RunFuzz.cmake
#   builds the fuzz folder with clang++ (configured once; later runs are incremental).
# cmake -DMODE=run -DSOURCE_DIR=... -DBUILD_DIR=... -DTARGET=... -DSEEDS=... -DMAX_LEN=...
#       -DSECONDS=... -P RunFuzz.cmake
#   runs one built target for SECONDS seconds from its seeds. Fails on a build error, a crash, a
#   hang, or a sanitizer report.
foreach(var MODE SOURCE_DIR BUILD_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunFuzz.cmake needs -D${var}=...")
  endif()
endforeach()

if(MODE STREQUAL "build")
  find_program(CLANGXX NAMES clang++ clang++-14)
  if(NOT CLANGXX)
    message(FATAL_ERROR "clang++ not found; `make deps` installs clang and libclang-rt-14-dev")
  endif()
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_PHYSICAL_CORES)
  if(NOT cores OR cores LESS 1)
    set(cores 2)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR}
                          -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                          "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring the fuzz build failed (${result})")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGETS} -j ${cores}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "building the fuzz targets failed (${result})")
  endif()
  return()
endif()

foreach(var TARGET SEEDS MAX_LEN SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunFuzz.cmake needs -D${var}=...")
  endif()
endforeach()
# New inputs found go to the build folder's corpus; the committed seeds are only read.
set(corpus ${BUILD_DIR}/corpus-${TARGET})
file(MAKE_DIRECTORY ${corpus})
set(options -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=${MAX_LEN}
            -print_final_stats=1 -artifact_prefix=${BUILD_DIR}/${TARGET}-)
string(REPLACE "fuzz_" "" dictName ${TARGET})
if(EXISTS ${SOURCE_DIR}/${dictName}.dict)
  list(APPEND options -dict=${SOURCE_DIR}/${dictName}.dict)
endif()
execute_process(COMMAND ${BUILD_DIR}/${TARGET} ${options} ${corpus} ${SEEDS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TARGET} found a failure (exit ${result}); the input is saved as "
                      "${BUILD_DIR}/${TARGET}-*")
endif()
message(STATUS "${TARGET}: no failure in ${SECONDS} s")
