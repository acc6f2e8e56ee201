# varnel_warnings(target): the project's warning set, errors when VARNEL_WERROR is on. Under the
# sanitizers GCC's flow analysis sees the instrumentation and reports "may be used uninitialized"
# inside the standard library (std::regex, std::function); that one warning is off there.
function(varnel_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8 $<$<BOOL:${VARNEL_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${VARNEL_WERROR}>:-Werror>
                                             $<$<BOOL:${VARNEL_SANITIZE}>:-Wno-maybe-uninitialized>)
  endif()
endfunction()
