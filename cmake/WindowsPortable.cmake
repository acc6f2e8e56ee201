# The Windows build of the portable parts, cross-compiled with MinGW-w64 and tested under Wine:
# the OS layer's Windows backend, the core logic that needs only the standard library, the
# Windows API and header-only libraries, the updater program, and their GoogleTest suites.
# Sources are taken by folder so that new files join without edits; the lists below name what
# needs libraries this build does not have (libcurl, libzip, OpenSSL, wxWidgets).

find_package(Threads REQUIRED)

# MinGW's GCC 12 reports string concatenations inside std::string as overlapping copies at -O3
# (a known false positive of -Wrestrict); the host compiler builds the same code cleanly.
add_compile_options(-Wno-restrict)

# Header-only libraries from the build machine, staged so that no host system header leaks in.
set(VARNEL_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(dir nlohmann fmt stb)
  file(COPY /usr/include/${dir} DESTINATION ${VARNEL_HOST_HEADERS})
endforeach()
add_library(varnel_deps_core INTERFACE)
target_include_directories(varnel_deps_core SYSTEM INTERFACE ${VARNEL_HOST_HEADERS}
                                                              ${VARNEL_HOST_HEADERS}/stb)
target_compile_definitions(varnel_deps_core INTERFACE FMT_HEADER_ONLY)
target_link_libraries(varnel_deps_core INTERFACE Threads::Threads)

# GoogleTest from Debian's own sources, built for the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Wine sees this machine's files under drive Z:.
function(varnel_wine_path out path)
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

add_subdirectory(src/platform)

# Drops from `list_var` the files that include a library this build lacks, so that new files
# of the Linux build join here by themselves or stay out by themselves.
set(VARNEL_NOT_PORTABLE_INCLUDE
    "#include [<\"](zip\\.h|app/zip_members\\.h|curl/|openssl/|wx/|httplib\\.h|support/stand_in\\.h|support/https_call\\.h|sample_install/|support/x_session)")
function(varnel_keep_portable list_var)
  set(kept)
  foreach(file ${${list_var}})
    file(STRINGS ${file} hits REGEX "${VARNEL_NOT_PORTABLE_INCLUDE}")
    if(NOT hits)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${list_var} ${kept} PARENT_SCOPE)
endfunction()

set(VARNEL_PORTABLE_AREAS app addons sync overview)
set(VARNEL_NOT_PORTABLE
  src/app/version.cpp           # added once below
  src/overview/image_codec.cpp  # image files serve the window only
)
set(core_sources src/app/version.cpp)
foreach(area ${VARNEL_PORTABLE_AREAS})
  file(GLOB area_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${area}/*.cpp
                                           ${CMAKE_SOURCE_DIR}/src/${area}/windows/*.cpp)
  list(APPEND core_sources ${area_sources})
endforeach()
# The hand-over routines the updater shares with the tray program.
file(GLOB handover_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/selfupdate/windows/*.cpp)
list(APPEND core_sources ${CMAKE_SOURCE_DIR}/src/selfupdate/handover_routines.cpp
                         ${CMAKE_SOURCE_DIR}/src/selfupdate/runtime_switch.cpp ${handover_sources})
foreach(skip ${VARNEL_NOT_PORTABLE})
  list(REMOVE_ITEM core_sources ${CMAKE_SOURCE_DIR}/${skip})
endforeach()
varnel_keep_portable(core_sources)
list(APPEND core_sources src/app/version.cpp)
add_library(varnel_core STATIC ${core_sources})
target_include_directories(varnel_core PUBLIC ${CMAKE_SOURCE_DIR}/src
                                              ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(varnel_core PUBLIC varnel_platform varnel_deps_core)
varnel_warnings(varnel_core)

# The updater program without the tray program's package, which needs the window.
set(VARNEL_BUILD_UI OFF)
add_subdirectory(src/updater)

# Tests: one Windows executable per area, run by ctest through Wine.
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

# Tests of code that needs a library this build lacks, without including it themselves.
set(VARNEL_TESTS_NOT_PORTABLE
  tests/overview/icon_service_test.cpp
  tests/addons/crash_test.cpp
  tests/addons/download_test.cpp
  tests/addons/package_test.cpp
  tests/addons/update_check_test.cpp
  tests/addons/tool_test.cpp
  tests/updater/update_run_test.cpp   # POSIX processes; update_run_windows_test.cpp on Windows
  tests/updater/switch_crash_test.cpp # a preloaded library; the rollbacks run in windows.updater
  tests/platform/autostart_linux_test.cpp  # the desktop entry read by GLib
)
set(test_areas platform app addons sync overview)
if(TARGET varnel_updater_core)
  list(APPEND test_areas updater)
endif()
foreach(area ${test_areas})
  file(GLOB area_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${area}/*_test.cpp)
  foreach(skip ${VARNEL_TESTS_NOT_PORTABLE})
    list(REMOVE_ITEM area_tests ${CMAKE_SOURCE_DIR}/${skip})
  endforeach()
  varnel_keep_portable(area_tests)
  if(NOT area_tests)
    continue()
  endif()
  set(target windows_test_${area})
  if(area STREQUAL addons)
    list(APPEND area_tests ${CMAKE_SOURCE_DIR}/tests/addons/game_fixture.cpp)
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
