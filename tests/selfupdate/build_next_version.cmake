# Configures and builds the update test's package in a second build tree whose only
# difference is the program version. EXTRA_ARGS: more configuration options (a cross build's).
# A tree left by an older configuration (without the program) is configured again.
set(configured FALSE)
if(EXISTS ${BUILD_DIR}/CMakeCache.txt)
  file(STRINGS ${BUILD_DIR}/CMakeCache.txt ui_on REGEX "^VARNEL_BUILD_UI:BOOL=ON$")
  file(STRINGS ${BUILD_DIR}/CMakeCache.txt version_line REGEX "^VARNEL_VERSION:STRING=${VERSION}$")
  if(ui_on AND version_line)
    set(configured TRUE)
  endif()
endif()
if(NOT configured)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
            -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DVARNEL_VERSION=${VERSION} -DVARNEL_WERROR=${WERROR}
            -DVARNEL_BUILD_UI=ON -DVARNEL_BUILD_BENCH=OFF -DVARNEL_BUILD_TESTS=OFF
            -DVARNEL_BUILD_TOOLS=OFF ${EXTRA_ARGS}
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
