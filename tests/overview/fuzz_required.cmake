# cmake -DSOURCE=… -DWORK=… -DCC=… -DCXX=… -DMAKE=… -DPKG_CONFIG=… -DWX_CONFIG=… -DCLANGXX=…
#       -DLINUX_DEPS=… -P fuzz_required.cmake
# Configures the project as on a machine without clang: every folder that holds a clang++ is
# hidden from the program search (the compilers and tools the configure needs are named
# directly). The configure must fail and say what to install, never succeed without the fuzz
# test.
get_filename_component(clang_dir "${CLANGXX}" DIRECTORY)
file(REAL_PATH "${CLANGXX}" clang_real)
get_filename_component(clang_real_dir "${clang_real}" DIRECTORY)
set(hidden "${clang_dir};${clang_real_dir};/usr/bin;/bin;/usr/local/bin;/usr/sbin;/sbin")
string(REPLACE ";" "\\;" hidden_arg "${hidden}")
file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G Ninja
          -DCMAKE_IGNORE_PATH=${hidden_arg} -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
          -DCMAKE_MAKE_PROGRAM=${MAKE} -DPKG_CONFIG_EXECUTABLE=${PKG_CONFIG}
          -DwxWidgets_CONFIG_EXECUTABLE=${WX_CONFIG} -DVARNEL_LINUX_DEPS=${LINUX_DEPS}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE "${WORK}")
if(result EQUAL 0)
  message(FATAL_ERROR "configured without clang; the fuzz test would be missing:\n${out}")
endif()
if(NOT err MATCHES "clang\\+\\+ not found: the saved-variables reader's fuzz test needs clang")
  message(FATAL_ERROR "the configure failed for another reason:\n${err}")
endif()
message(STATUS "refused as it should be")
