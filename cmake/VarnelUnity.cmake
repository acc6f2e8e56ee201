# Unity builds (CMAKE_UNITY_BUILD): a target's sources are compiled a batch at a time, so that
# the large headers (wxWidgets, GoogleTest, JSON, the HTTP server) are read and their templates
# instantiated once per batch instead of once per file. A file's own helpers live in its
# anonymous namespace, which a batch shares: two files of one target must not define the same
# name there.
#
# varnel_unity_exclusions(), at the end of the configuration, compiles on their own the files
# that include headers defining macros with common names (Xlib's None, Bool, Status, ...), which
# would break the files after them in a batch, and those that ask for the program's version: the
# version object comes with each program (src/app/CMakeLists.txt), so such a file must not
# take a library's other files with it into a test that links no version.
set(VARNEL_UNITY_ALONE_INCLUDE "#[ \t]*include[ \t]*(<X11/|\"app/version\\.h\")")

function(_varnel_unity_exclusions_in dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(s ${sources})
      if(s MATCHES "^\\$<" OR NOT s MATCHES "\\.(cpp|cxx|cc)$")
        continue()
      endif()
      get_filename_component(full ${s} ABSOLUTE BASE_DIR ${source_dir})
      if(NOT EXISTS ${full})
        continue()
      endif()
      file(STRINGS ${full} hits REGEX "${VARNEL_UNITY_ALONE_INCLUDE}")
      if(hits)
        set_source_files_properties(${full} TARGET_DIRECTORY ${target}
                                    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _varnel_unity_exclusions_in(${sub})
  endforeach()
endfunction()

function(varnel_unity_exclusions)
  if(CMAKE_UNITY_BUILD)
    _varnel_unity_exclusions_in(${PROJECT_SOURCE_DIR})
  endif()
endfunction()
