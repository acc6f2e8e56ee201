# Third-party libraries. On Debian they come from the system packages the dev script
# installs, except libcurl, built by tools/linux-deps/build.sh; on Windows from the vcpkg
# manifest, or in the MinGW-w64 cross build from the prefix that tools/windows-deps/build.sh
# makes (cmake/WindowsDependencies.cmake).

# varnel_third_party(<name> [LIBS <targets>] [INCLUDES <folders>]): what varnel_library() calls
# <name> (json, fmt, curl, zip, openssl, stb, x11), on whatever this build found for it.
function(varnel_third_party name)
  cmake_parse_arguments(T "" "" "LIBS;INCLUDES" ${ARGN})
  add_library(varnel_uses_${name} INTERFACE)
  target_link_libraries(varnel_uses_${name} INTERFACE ${T_LIBS})
  if(T_INCLUDES)
    target_include_directories(varnel_uses_${name} SYSTEM INTERFACE ${T_INCLUDES})
  endif()
endfunction()

find_package(Threads REQUIRED)
if(WIN32 AND CMAKE_CROSSCOMPILING)
  include(WindowsDependencies)
elseif(VARNEL_FUZZ_BUILD)
  # The fuzz targets' build has JSON and fmt only; the libraries that need more are left out.
  find_package(nlohmann_json 3.10 REQUIRED)
  find_package(fmt REQUIRED)
  varnel_third_party(json LIBS nlohmann_json::nlohmann_json)
  varnel_third_party(fmt LIBS fmt::fmt)
  return()
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
  find_package(ZLIB REQUIRED)
  find_package(fmt REQUIRED)
  find_package(PkgConfig REQUIRED)
  # libzip through pkg-config: Debian's CMake package also demands its command-line tools.
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  # stb's image reader, writer and resizer (header-only).
  find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
  find_package(X11 REQUIRED)

  varnel_third_party(json LIBS nlohmann_json::nlohmann_json)
  varnel_third_party(fmt LIBS fmt::fmt)
  # libcurl: the static build of HTTP and HTTPS only that tools/linux-deps/build.sh makes (./dev
  # builds it before configuring), against the system's OpenSSL and zlib. Debian's libcurl4
  # would load some 25 libraries more into every process that makes a request.
  set(VARNEL_LINUX_DEPS "" CACHE PATH "The Linux libcurl prefix (tools/linux-deps/build.sh)")
  if(NOT EXISTS "${VARNEL_LINUX_DEPS}/.complete")
    message(FATAL_ERROR "VARNEL_LINUX_DEPS (${VARNEL_LINUX_DEPS}) is not a finished prefix of "
                        "tools/linux-deps/build.sh")
  endif()
  add_library(CURL::libcurl STATIC IMPORTED GLOBAL)
  set_target_properties(CURL::libcurl PROPERTIES IMPORTED_LOCATION
                                                 ${VARNEL_LINUX_DEPS}/lib/libcurl.a)
  target_link_libraries(CURL::libcurl INTERFACE OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB
                                                Threads::Threads)
  target_include_directories(CURL::libcurl SYSTEM INTERFACE ${VARNEL_LINUX_DEPS}/include)
  varnel_third_party(curl LIBS CURL::libcurl)
  varnel_third_party(zip LIBS PkgConfig::LIBZIP)
  varnel_third_party(openssl LIBS OpenSSL::Crypto)
  varnel_third_party(stb INCLUDES ${STB_INCLUDE_DIR})
  varnel_third_party(x11 LIBS X11::X11)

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
endif()

# Everything at once, for the support tools.
add_library(varnel_deps_core INTERFACE)
target_link_libraries(varnel_deps_core INTERFACE Threads::Threads)
foreach(name json fmt curl zip openssl stb)
  target_link_libraries(varnel_deps_core INTERFACE varnel_uses_${name})
endforeach()
