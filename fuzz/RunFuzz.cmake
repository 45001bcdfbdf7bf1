# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DTARGET=... -DSECONDS=... [-DCORPUS=...] -P RunFuzz.cmake
# Builds the fuzz folder with clang++ (once; later runs are incremental) and runs TARGET for
# SECONDS seconds on the seed corpus. Fails on a build error, a crash or a sanitizer report.
foreach(var SOURCE_DIR BUILD_DIR TARGET SECONDS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunFuzz.cmake needs -D${var}=...")
  endif()
endforeach()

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
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the fuzz build failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET} -j ${cores}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building ${TARGET} failed (${result})")
endif()

# New inputs found go to the build folder's corpus; the committed seeds (CORPUS, by default the
# folder's corpus/) are only read.
if(NOT DEFINED CORPUS)
  set(CORPUS ${SOURCE_DIR}/corpus)
endif()
set(corpus ${BUILD_DIR}/corpus-${TARGET})
file(MAKE_DIRECTORY ${corpus})
set(options -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=20000
            -print_final_stats=1 -artifact_prefix=${BUILD_DIR}/${TARGET}-)
if("${TARGET}" STREQUAL "fuzz_server_request" AND EXISTS ${SOURCE_DIR}/server_request.dict)
  list(APPEND options -dict=${SOURCE_DIR}/server_request.dict)
endif()
execute_process(COMMAND ${BUILD_DIR}/${TARGET} ${options} ${corpus} ${CORPUS}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TARGET} found a failure (exit ${result}); the input is saved as "
                      "${BUILD_DIR}/${TARGET}-*")
endif()
message(STATUS "${TARGET}: no failure in ${SECONDS} s")
