# The Windows test suites, cross-compiled with MinGW-w64 and run by CTest through Wine: one
# executable per area of the tests that need neither the stand-in service nor a display, the small
# programs the tests start, the program's smoke test and, driven from the Linux build, the
# desktop tests of the Windows programs.

# Wine sees this machine's files under drive Z:.
function(varnel_wine_path out path)
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

# Drops from `list_var` the files that include what the Windows suites cannot have (the stand-in
# service, X sessions, the sample installation's writer), so that new files join or stay out by
# themselves.
set(VARNEL_NOT_ON_WINDOWS_INCLUDE
    "#include [<\"](httplib\\.h|support/stand_in\\.h|support/https_call\\.h|sample_install/|support/x_session|support/wine_prefix)")
function(varnel_keep_for_windows list_var)
  set(kept)
  foreach(file ${${list_var}})
    file(STRINGS ${file} hits REGEX "${VARNEL_NOT_ON_WINDOWS_INCLUDE}")
    if(NOT hits)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${list_var} ${kept} PARENT_SCOPE)
endfunction()

# The suites themselves; varnel_core and, when built, varnel_updater_core exist by now.
macro(varnel_windows_tests)
# GoogleTest from Debian's own sources, built for the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
enable_testing()
varnel_wine_path(wine_source ${CMAKE_SOURCE_DIR})
varnel_wine_path(wine_binary ${CMAKE_BINARY_DIR})
add_library(varnel_test_support STATIC tests/support/temp_dir.cpp tests/support/links.cpp
                                       tests/support/child_process_windows.cpp)
target_include_directories(varnel_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(varnel_test_support PUBLIC varnel_core GTest::gtest)
target_compile_definitions(varnel_test_support PUBLIC
  VARNEL_SOURCE_DIR="${wine_source}" VARNEL_BINARY_DIR="${wine_binary}")
target_compile_options(varnel_test_support PUBLIC
  -include ${CMAKE_SOURCE_DIR}/tests/support/posix_env_windows.h)

# Tests that need what the Windows suites lack without including it themselves.
set(VARNEL_TESTS_NOT_ON_WINDOWS
  tests/overview/icon_service_test.cpp
  tests/addons/crash_test.cpp
  tests/addons/download_test.cpp
  tests/addons/update_check_test.cpp
  tests/addons/tool_test.cpp
  tests/updater/update_run_test.cpp   # POSIX processes; update_run_windows_test.cpp on Windows
  tests/updater/switch_crash_test.cpp # a preloaded library; the rollbacks run in windows.updater
  tests/platform/autostart_linux_test.cpp  # the desktop entry read by GLib
  # POSIX set-up (setenv with native paths, fork and wait) in the test itself.
  tests/addons/package_test.cpp
  tests/selfupdate/package_unpack_test.cpp
  tests/selfupdate/handover_test.cpp
  tests/cloud/archive_test.cpp
  tests/account/token_manager_test.cpp
  tests/selfupdate/release_package_test.cpp  # the Linux package; the Windows one: tests/wine
)
set(test_areas platform app addons selfupdate sync cloud overview account shell)
if(TARGET varnel_updater_core)
  list(APPEND test_areas updater)
endif()
foreach(area ${test_areas})
  file(GLOB area_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*_test.cpp)
  foreach(skip ${VARNEL_TESTS_NOT_ON_WINDOWS})
    list(REMOVE_ITEM area_tests ${CMAKE_SOURCE_DIR}/${skip})
  endforeach()
  varnel_keep_for_windows(area_tests)
  if(NOT area_tests)
    continue()
  endif()
  set(target windows_test_${area})
  if(area STREQUAL addons)
    list(APPEND area_tests ${CMAKE_SOURCE_DIR}/tests/addons/game_fixture.cpp
                           ${CMAKE_SOURCE_DIR}/tests/addons/zip_builder.cpp)
  endif()
  add_executable(${target} ${area_tests})
  target_link_libraries(${target} PRIVATE varnel_core varnel_test_support GTest::gtest
                                          GTest::gmock GTest::gtest_main)
  varnel_warnings(${target})
  # Beside its sources' mirror, as in the Linux build, so tests find the same relative folders.
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${area})
  add_test(NAME windows.${area} COMMAND ${target})
  set_tests_properties(windows.${area} PROPERTIES TIMEOUT 600)
endforeach()

# Programs that tests start.
add_executable(varnel_probe tests/platform/probe_main.cpp)
target_link_libraries(varnel_probe PRIVATE shell32)
set_target_properties(varnel_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/platform)
add_dependencies(windows_test_platform varnel_probe)
varnel_wine_path(wine_probe ${CMAKE_BINARY_DIR}/tests/platform/varnel_probe.exe)
target_compile_definitions(windows_test_platform PRIVATE VARNEL_PROBE="${wine_probe}")
add_executable(varnel_sleeper tests/support/sleeper_main.cpp)
add_dependencies(windows_test_app varnel_sleeper)
varnel_wine_path(wine_sleeper ${CMAKE_BINARY_DIR}/varnel_sleeper.exe)
target_compile_definitions(windows_test_app PRIVATE VARNEL_SLEEPER="${wine_sleeper}")
if(TARGET windows_test_updater)
  target_link_libraries(windows_test_updater PRIVATE varnel_updater_core)
  add_executable(varnel_restart_marker tests/updater/restart_marker_main.cpp)
  add_dependencies(windows_test_updater updater varnel_restart_marker varnel_sleeper)
  varnel_wine_path(wine_updater ${CMAKE_BINARY_DIR}/program/_internal/updater/updater.exe)
  varnel_wine_path(wine_marker ${CMAKE_BINARY_DIR}/varnel_restart_marker.exe)
  target_compile_definitions(windows_test_updater PRIVATE VARNEL_UPDATER_EXE="${wine_updater}"
    VARNEL_RESTART_MARKER_EXE="${wine_marker}" VARNEL_SLEEPER="${wine_sleeper}")
endif()
if(TARGET VarnelUpdater)
  # The whole program links and starts as a Windows program.
  add_test(NAME windows.program_smoke COMMAND VarnelUpdater --build-smoke-test)
endif()
# The Windows programs' desktop tests: a driver of this machine's build (tests/wine) runs them
# under Wine with the stand-in service and a tray host.
set(VARNEL_HOST_BUILD_DIR "" CACHE PATH "The Linux build whose tests/wine drives the Windows programs")
if(TARGET varnel_package)
  # The next version's Windows package, for the self-update between two Windows packages.
  varnel_next_version_package(2.8.0)
endif()
if(VARNEL_WINDOWS_CROSS AND VARNEL_HOST_BUILD_DIR)
  add_test(NAME windows.desktop COMMAND ${VARNEL_HOST_BUILD_DIR}/tests/wine/test_wine_desktop)
  # The longest of the Windows tests starts first in a parallel run (its cost: about its seconds).
  set_tests_properties(windows.desktop PROPERTIES TIMEOUT 900 COST 60
    ENVIRONMENT "VARNEL_WINDOWS_BUILD_DIR=${CMAKE_BINARY_DIR}")
endif()
endmacro()
