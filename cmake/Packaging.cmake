# Packaging: the installation layout and the release ZIP.
#
#   <OUTPUT_DIR>/VarnelUpdater/VarnelUpdater(.exe)          the tray program
#   <OUTPUT_DIR>/VarnelUpdater/_internal/...                resources/ (icons, overview icons)
#   <OUTPUT_DIR>/VarnelUpdater/_internal/updater/updater(.exe)
#   <OUTPUT_DIR>/VarnelUpdater/_internal/varnel_login_web.so      the login module (Linux)
#   <OUTPUT_DIR>/VarnelUpdater/_internal/fonts/*.otf              the program's font (Linux)
#   <OUTPUT_DIR>/VarnelUpdater-<VARNEL_VERSION>.zip         the same tree under "VarnelUpdater/"
#
# varnel_package(<target> PROGRAM <executable target> OUTPUT_DIR <folder> [VERSION <version>])
#   VERSION names the ZIP; the build's version unless given.
set(VARNEL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_package.cmake CACHE INTERNAL "")

function(varnel_package name)
  cmake_parse_arguments(P "" "PROGRAM;OUTPUT_DIR;VERSION" "" ${ARGN})
  if(NOT P_VERSION)
    set(P_VERSION ${VARNEL_VERSION})
  endif()
  set(login_module "")
  set(login_target "")
  set(fonts "")
  if(VARNEL_BUILD_UI AND NOT WIN32)
    set(login_module -DLOGIN_MODULE=$<TARGET_FILE:varnel_login_web>)
    set(login_target varnel_login_web varnel_program_font)
    set(fonts -DFONTS=${CMAKE_BINARY_DIR}/program/_internal/fonts)
  endif()
  add_custom_target(${name} ALL
    COMMAND ${CMAKE_COMMAND}
            -DPROGRAM=$<TARGET_FILE:${P_PROGRAM}>
            -DUPDATER=$<TARGET_FILE:updater>
            ${login_module}
            ${fonts}
            -DSUFFIX=${CMAKE_EXECUTABLE_SUFFIX}
            -DRESOURCES=${PROJECT_SOURCE_DIR}/resources
            -DOUTPUT_DIR=${P_OUTPUT_DIR}
            -DVERSION=${P_VERSION}
            -P ${VARNEL_PACKAGE_SCRIPT}
    DEPENDS ${P_PROGRAM} updater ${login_target}
    COMMENT "Packaging VarnelUpdater ${P_VERSION} into ${P_OUTPUT_DIR}"
    VERBATIM)
endfunction()

# varnel_next_version_package(<version>): the package of a later version for the self-update
# tests, in next-version/package. Its program is linked from this build's objects with a version
# object of its own (varnel_version_library); the updater and the resources are this build's.
function(varnel_next_version_package version)
  varnel_version_library(varnel_version_next ${version})
  varnel_tray_program(varnel_next_program varnel_version_next ${CMAKE_BINARY_DIR}/next-version/program)
  varnel_package(varnel_next_package PROGRAM varnel_next_program VERSION ${version}
                 OUTPUT_DIR ${CMAKE_BINARY_DIR}/next-version/package)
endfunction()
