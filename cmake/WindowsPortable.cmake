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

include(WindowsTests)
add_subdirectory(src/platform)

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
list(APPEND core_sources ${CMAKE_SOURCE_DIR}/src/selfupdate/handover_routines.cpp ${handover_sources})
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

varnel_windows_tests()
