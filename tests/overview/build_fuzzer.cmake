# Configures (once) and builds a fuzz target in the clang build of the fuzz targets
# (VARNEL_FUZZ_BUILD), which compiles the same libraries with libFuzzer and sanitizers, batched
# (UNITY) and optimised (C_FLAGS, CXX_FLAGS) as the build that asks for it.
if(NOT EXISTS ${BUILD_DIR}/CMakeCache.txt)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
            -DVARNEL_FUZZ_BUILD=ON -DCMAKE_UNITY_BUILD=${UNITY}
            -DCMAKE_C_FLAGS_RELWITHDEBINFO=${C_FLAGS} -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=${CXX_FLAGS}
    RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    file(REMOVE ${BUILD_DIR}/CMakeCache.txt)
    message(FATAL_ERROR "configuring the fuzz targets' build failed")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET} --parallel 4
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building ${TARGET} failed")
endif()
