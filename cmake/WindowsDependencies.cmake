# Third-party libraries of the whole program's Windows cross build: the static prefix that
# tools/windows-deps/build.sh makes from Debian's sources (VARNEL_WINDOWS_DEPS names it), plus
# the header-only libraries of the build machine, staged so that no host system header leaks in.
# The targets carry the same names as the Linux build's, so the libraries link them alike.
set(VARNEL_WINDOWS_DEPS "" CACHE PATH "The Windows dependency prefix (tools/windows-deps/build.sh)")
if(NOT EXISTS "${VARNEL_WINDOWS_DEPS}/.complete")
  message(FATAL_ERROR "VARNEL_WINDOWS_DEPS (${VARNEL_WINDOWS_DEPS}) is not a finished prefix of "
                      "tools/windows-deps/build.sh")
endif()
set(deps ${VARNEL_WINDOWS_DEPS})
list(APPEND CMAKE_FIND_ROOT_PATH ${deps})

# MinGW's GCC 12 reports string concatenations inside std::string as overlapping copies at -O3
# (a known false positive of -Wrestrict); the host compiler builds the same code cleanly.
add_compile_options(-Wno-restrict)

set(VARNEL_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(dir nlohmann fmt stb)
  file(COPY /usr/include/${dir} DESTINATION ${VARNEL_HOST_HEADERS})
endforeach()
add_library(varnel_host_headers INTERFACE)
target_include_directories(varnel_host_headers SYSTEM INTERFACE ${VARNEL_HOST_HEADERS}
                                                                ${VARNEL_HOST_HEADERS}/stb)
target_compile_definitions(varnel_host_headers INTERFACE FMT_HEADER_ONLY)

# Imported static libraries, so that CMake orders the archives by what needs what.
function(varnel_prefix_library target file)
  cmake_parse_arguments(L "" "" "LIBS;DEFINES" ${ARGN})
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${deps}/lib/${file})
  target_link_libraries(${target} INTERFACE ${L_LIBS})
  target_include_directories(${target} SYSTEM INTERFACE ${deps}/include)
  target_compile_definitions(${target} INTERFACE ${L_DEFINES})
endfunction()
varnel_prefix_library(ZLIB::ZLIB libz.a)
varnel_prefix_library(OpenSSL::Crypto libcrypto.a LIBS ws2_32 crypt32 bcrypt)
varnel_prefix_library(OpenSSL::SSL libssl.a LIBS OpenSSL::Crypto)
varnel_prefix_library(CURL::libcurl libcurl.a LIBS OpenSSL::SSL ZLIB::ZLIB ws2_32 crypt32 secur32
                      bcrypt normaliz iphlpapi wldap32 DEFINES CURL_STATICLIB)
varnel_prefix_library(PkgConfig::LIBZIP libzip.a LIBS ZLIB::ZLIB bcrypt advapi32)

# What varnel_library() calls json, fmt, stb (the staged headers), curl, zip and openssl.
foreach(name json fmt stb)
  varnel_third_party(${name} LIBS varnel_host_headers)
endforeach()
varnel_third_party(curl LIBS CURL::libcurl)
varnel_third_party(zip LIBS PkgConfig::LIBZIP)
varnel_third_party(openssl LIBS OpenSSL::Crypto)

if(VARNEL_BUILD_UI)
  # wx-config of the prefix answers for the cross build.
  set(wxWidgets_CONFIG_EXECUTABLE ${deps}/bin/wx-config)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS webview core base)
endif()
