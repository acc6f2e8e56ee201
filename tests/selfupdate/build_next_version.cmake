# Configures (once) and builds the update test's package in a second build tree whose only
# difference is the program version.
if(NOT EXISTS ${BUILD_DIR}/CMakeCache.txt)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
            -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DVARNEL_VERSION=${VERSION} -DVARNEL_WERROR=${WERROR}
            -DVARNEL_BUILD_UI=ON -DVARNEL_BUILD_BENCH=OFF -DVARNEL_BUILD_TESTS=OFF
            -DVARNEL_BUILD_TOOLS=OFF
    RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring the ${VERSION} build failed")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target varnel_package
                        --parallel 4
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the ${VERSION} package failed")
endif()
