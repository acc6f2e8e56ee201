# Third-party libraries. On Debian they come from the system packages the dev script
# installs; on Windows from the vcpkg manifest, or in the MinGW-w64 cross build from the prefix
# that tools/windows-deps/build.sh makes.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  include(WindowsDependencies)
  return()
endif()
find_package(Threads REQUIRED)
if(VARNEL_FUZZ_BUILD)
  # The fuzz targets' build has JSON and fmt only; the libraries that need more are left out.
  find_package(nlohmann_json 3.10 REQUIRED)
  find_package(fmt REQUIRED)
  add_library(varnel_uses_json INTERFACE)
  target_link_libraries(varnel_uses_json INTERFACE nlohmann_json::nlohmann_json)
  add_library(varnel_uses_fmt INTERFACE)
  target_link_libraries(varnel_uses_fmt INTERFACE fmt::fmt)
  return()
endif()
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
find_package(CURL REQUIRED)
find_package(fmt REQUIRED)
find_package(PkgConfig REQUIRED)
# libzip through pkg-config: Debian's CMake package also demands its command-line tools.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

# stb's image reader, writer and resizer (header-only).
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)

# What varnel_library() calls json, fmt, curl, zip, openssl, stb and x11.
add_library(varnel_uses_json INTERFACE)
target_link_libraries(varnel_uses_json INTERFACE nlohmann_json::nlohmann_json)
add_library(varnel_uses_fmt INTERFACE)
target_link_libraries(varnel_uses_fmt INTERFACE fmt::fmt)
add_library(varnel_uses_curl INTERFACE)
target_link_libraries(varnel_uses_curl INTERFACE CURL::libcurl)
add_library(varnel_uses_zip INTERFACE)
target_link_libraries(varnel_uses_zip INTERFACE PkgConfig::LIBZIP)
add_library(varnel_uses_openssl INTERFACE)
target_link_libraries(varnel_uses_openssl INTERFACE OpenSSL::Crypto)
add_library(varnel_uses_stb INTERFACE)
target_include_directories(varnel_uses_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})
find_package(X11 REQUIRED)
add_library(varnel_uses_x11 INTERFACE)
target_link_libraries(varnel_uses_x11 INTERFACE X11::X11)

# Everything at once, for the support tools.
add_library(varnel_deps_core INTERFACE)
target_link_libraries(varnel_deps_core INTERFACE
  Threads::Threads nlohmann_json::nlohmann_json OpenSSL::Crypto CURL::libcurl PkgConfig::LIBZIP
  fmt::fmt)
target_include_directories(varnel_deps_core SYSTEM INTERFACE ${STB_INCLUDE_DIR})

if(VARNEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(VARNEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(VARNEL_BUILD_UI)
  # The web view's library on its own: on Linux only the login module links it.
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS webview base)
  set(VARNEL_WX_WEBVIEW_LIBRARIES ${wxWidgets_LIBRARIES})
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
endif()
