# The program's libraries, cut by what they depend on, and the check that holds them to it.
#
#   varnel_platform      the OS layer                          the standard library, the system
#   varnel_base          settings, log, files, program life,   + JSON, fmt
#                        timers, the flavour table
#   varnel_handover      the hand-over routines the updater    + fmt
#                        shares with the tray program
#   varnel_archive       the ZIP member reader                 + libzip
#   varnel_net           the HTTP client                       + libcurl
#   subsystems           addons, selfupdate, sync, cloud,      + libzip, OpenSSL, stb where declared
#                        overview, account, shell
#   varnel_core          all of the above, for the program, the tools and the tests
#   src/ui               everything wxWidgets; nothing above may include it
#
# The Linux build, the Windows cross build and the fuzzer's clang build configure these same
# libraries; a build that lacks a third-party library (the fuzzer's has only JSON and fmt) leaves
# out the libraries that need it, and those that use them.
#
# varnel_library(<name> [USES <project libraries>] [LATER <project libraries>] [THIRD_PARTY <names>]
#                [HOME <folders>] SOURCES <files>)
#   USES         the project libraries its sources include (the ones they use use come along)
#   LATER        the same, for libraries defined after this one (two subsystems that use each
#                other; static libraries link either way)
#   THIRD_PARTY  the third-party libraries its own sources and headers include: json fmt curl
#                zip openssl stb x11
#   HOME         folders whose headers without a source file of their own belong to it
#
# varnel_check_libraries(), at the end of the configuration, reads each library's sources and
# the headers named like them: a project header must belong to the library itself or to one it
# uses, directly or through others; a third-party header must be declared by the library itself
# (a declared one that nothing includes is warned about); wxWidgets belongs to src/ui alone. A
# break fails the configuration, naming file and include: declare the use where it is sound.

set(VARNEL_THIRD_PARTY_json "nlohmann/")
set(VARNEL_THIRD_PARTY_fmt "fmt/")
set(VARNEL_THIRD_PARTY_curl "curl/")
set(VARNEL_THIRD_PARTY_zip "zip\\.h")
set(VARNEL_THIRD_PARTY_openssl "openssl/")
set(VARNEL_THIRD_PARTY_stb "stb_")
set(VARNEL_THIRD_PARTY_x11 "X11/")
set(VARNEL_THIRD_PARTY_NAMES json fmt curl zip openssl stb x11)
set_property(GLOBAL PROPERTY VARNEL_LIBRARIES "")

function(varnel_library name)
  cmake_parse_arguments(L "" "" "USES;LATER;THIRD_PARTY;HOME;SOURCES" ${ARGN})
  # Left out, with everything that uses it, where a library it needs is missing.
  foreach(dep ${L_USES})
    if(NOT TARGET ${dep})
      message(STATUS "${name} left out: ${dep} is not in this build")
      return()
    endif()
  endforeach()
  foreach(third ${L_THIRD_PARTY})
    if(NOT DEFINED VARNEL_THIRD_PARTY_${third})
      message(FATAL_ERROR "${name}: unknown third-party library ${third}")
    endif()
    if(NOT TARGET varnel_uses_${third})
      message(STATUS "${name} left out: ${third} is not in this build")
      return()
    endif()
  endforeach()
  set(sources)
  set(relative)
  foreach(s ${L_SOURCES})
    get_filename_component(full ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${full})
    list(APPEND sources ${full})
    list(APPEND relative ${rel})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src
                                            ${PROJECT_BINARY_DIR}/generated)
  set(third_targets)
  foreach(third ${L_THIRD_PARTY})
    list(APPEND third_targets varnel_uses_${third})
  endforeach()
  target_link_libraries(${name} PUBLIC ${L_USES} ${L_LATER} ${third_targets})
  varnel_warnings(${name})
  set_target_properties(${name} PROPERTIES VARNEL_USES "${L_USES};${L_LATER}"
    VARNEL_THIRD_PARTY "${L_THIRD_PARTY}" VARNEL_HOME "${L_HOME}" VARNEL_SOURCES "${relative}")
  set_property(GLOBAL APPEND PROPERTY VARNEL_LIBRARIES ${name})
endfunction()

# The library a header of src/ belongs to: the one with a source of the same name (an OS
# backend's "x/linux/y_linux.cpp" counts for "x/y.h"), else the home of its folder.
function(_varnel_owner_map)
  get_property(libraries GLOBAL PROPERTY VARNEL_LIBRARIES)
  foreach(lib ${libraries})
    get_target_property(sources ${lib} VARNEL_SOURCES)
    foreach(s ${sources})
      string(REGEX REPLACE "/(linux|windows)/([^/]+)_(linux|windows)\\.cpp$" "/\\2.cpp" s "${s}")
      string(REGEX REPLACE "\\.(cpp|c)$" ".h" header "${s}")
      string(MAKE_C_IDENTIFIER "${header}" key)
      set(VARNEL_OWNER_${key} ${lib} PARENT_SCOPE)
    endforeach()
    get_target_property(homes ${lib} VARNEL_HOME)
    foreach(h ${homes})
      string(MAKE_C_IDENTIFIER "${h}" key)
      set(VARNEL_HOME_${key} ${lib} PARENT_SCOPE)
    endforeach()
  endforeach()
endfunction()

function(_varnel_closure out lib)
  set(seen ${lib})
  set(todo ${lib})
  while(todo)
    list(POP_FRONT todo current)
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(uses ${current} VARNEL_USES)
    foreach(u ${uses})
      if(NOT u IN_LIST seen)
        list(APPEND seen ${u})
        list(APPEND todo ${u})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(varnel_check_libraries)
  _varnel_owner_map()
  get_property(libraries GLOBAL PROPERTY VARNEL_LIBRARIES)
  set(faults)
  foreach(lib ${libraries})
    _varnel_closure(allowed ${lib})
    get_target_property(third ${lib} VARNEL_THIRD_PARTY)
    get_target_property(sources ${lib} VARNEL_SOURCES)
    set(files)
    foreach(s ${sources})
      list(APPEND files ${s})
      string(REGEX REPLACE "\\.(cpp|c)$" ".h" header "${s}")
      if(EXISTS ${PROJECT_SOURCE_DIR}/src/${header})
        list(APPEND files ${header})
      endif()
    endforeach()
    set(seen_third)
    foreach(f ${files})
      file(STRINGS ${PROJECT_SOURCE_DIR}/src/${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]")
      foreach(line ${includes})
        if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/([^\"]+)\"")
          set(included "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
          set(folder "${CMAKE_MATCH_1}")
          if(folder STREQUAL "ui")
            list(APPEND faults "${f}: ${included} (wxWidgets belongs to src/ui)")
            continue()
          endif()
          if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${included})
            continue()  # generated (varnel/version.h) or beside the file
          endif()
          string(MAKE_C_IDENTIFIER "${included}" key)
          string(MAKE_C_IDENTIFIER "${folder}" folder_key)
          set(owner "${VARNEL_OWNER_${key}}")
          if(NOT owner)
            set(owner "${VARNEL_HOME_${folder_key}}")
          endif()
          if(NOT owner)
            list(APPEND faults "${f}: ${included} belongs to no library")
          elseif(NOT owner IN_LIST allowed)
            list(APPEND faults "${f}: ${included} is ${owner}'s, which ${lib} does not use")
          endif()
        elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
          set(included "${CMAKE_MATCH_1}")
          if(included MATCHES "^wx/")
            list(APPEND faults "${f}: <${included}> (wxWidgets belongs to src/ui)")
            continue()
          endif()
          foreach(name ${VARNEL_THIRD_PARTY_NAMES})
            if(NOT included MATCHES "^${VARNEL_THIRD_PARTY_${name}}")
              continue()
            endif()
            list(APPEND seen_third ${name})
            if(NOT name IN_LIST third)
              list(APPEND faults "${f}: <${included}> needs ${name}, which ${lib} does not declare")
            endif()
          endforeach()
        endif()
      endforeach()
    endforeach()
    foreach(name ${third})
      if(NOT name IN_LIST seen_third)
        message(WARNING "${lib} declares ${name}, which none of its files includes")
      endif()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Includes that break the libraries' declared dependencies "
                        "(cmake/VarnelLibraries.cmake):\n  ${text}")
  endif()
endfunction()
