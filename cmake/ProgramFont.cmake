# The program's own font on Linux (cmake/subset_font.py): the regular and the bold face of the
# theme's system font, cut down to the characters of the program's sources, written into
# <folder>/fonts/ as VarnelUISans-Regular.otf and VarnelUISans-Bold.otf. The program adds them to
# its font set at start and asks for "Varnel UI Sans" before the system family, so the full
# system faces open only for text outside the program's own (player and realm names).
#
# varnel_program_font(<target> <folder>) defines <target>; without fontTools or without the
# system font it builds nothing, and the program uses the system font alone.
set(VARNEL_PROGRAM_FONT_FAMILY "Varnel UI Sans")
set(VARNEL_PROGRAM_FONT_SOURCE_FAMILY "Noto Sans CJK SC")

# An interpreter that has fontTools: Debian's own first (its fonttools package), then the first
# python3 on the path.
function(varnel_find_font_python out)
  find_program(system_python python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CACHE)
  find_program(path_python python3 NO_CACHE)
  foreach(candidate ${system_python} ${path_python})
    execute_process(COMMAND ${candidate} -c "import fontTools.subset" RESULT_VARIABLE result
                    OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0)
      set(${out} ${candidate} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(varnel_program_font target folder)
  add_custom_target(${target})
  varnel_find_font_python(python)
  find_program(fc_match fc-match NO_CACHE)
  if(NOT python OR NOT fc_match)
    message(WARNING "fontTools (Debian package fonttools) or fc-match missing: the program is "
                    "built without its own font and opens the full system font at start")
    return()
  endif()
  file(GLOB_RECURSE texts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp
       ${PROJECT_SOURCE_DIR}/src/*.h)
  set(outputs "")
  foreach(style Regular Bold)
    execute_process(
      COMMAND ${fc_match} -f "%{family[0]}|%{file}|%{index}"
              "${VARNEL_PROGRAM_FONT_SOURCE_FAMILY}:style=${style}"
      OUTPUT_VARIABLE match RESULT_VARIABLE result)
    string(REPLACE "|" ";" match "${match}")
    list(LENGTH match fields)
    if(NOT result EQUAL 0 OR NOT fields EQUAL 3)
      message(WARNING "fc-match failed for ${VARNEL_PROGRAM_FONT_SOURCE_FAMILY} ${style}")
      return()
    endif()
    list(GET match 0 family)
    list(GET match 1 file)
    list(GET match 2 index)
    if(NOT family STREQUAL VARNEL_PROGRAM_FONT_SOURCE_FAMILY)
      message(WARNING "${VARNEL_PROGRAM_FONT_SOURCE_FAMILY} is not installed (Debian package "
                      "fonts-noto-cjk): the program is built without its own font")
      return()
    endif()
    set(output ${folder}/fonts/VarnelUISans-${style}.otf)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${python} ${PROJECT_SOURCE_DIR}/cmake/subset_font.py --collection ${file}
              --index ${index} --face ${VARNEL_PROGRAM_FONT_SOURCE_FAMILY}
              --family ${VARNEL_PROGRAM_FONT_FAMILY} --output ${output}
              --stamp ${CMAKE_CURRENT_BINARY_DIR}/program_font_${style}.key
              --texts ${PROJECT_SOURCE_DIR}/src
      DEPENDS ${PROJECT_SOURCE_DIR}/cmake/subset_font.py ${file} ${texts}
      COMMENT "Cutting the program's font (${style}) to its texts"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target}_files DEPENDS ${outputs})
  add_dependencies(${target} ${target}_files)
endfunction()
