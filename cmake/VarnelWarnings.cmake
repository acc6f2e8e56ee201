# varnel_warnings(target): the project's warning set, errors when VARNEL_WERROR is on.
function(varnel_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8 $<$<BOOL:${VARNEL_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${VARNEL_WERROR}>:-Werror>)
  endif()
endfunction()
