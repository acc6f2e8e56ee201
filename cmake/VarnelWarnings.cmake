# varnel_warnings(target): the project's warning set, errors when VARNEL_WERROR is on. Under the
# sanitizers GCC's flow analysis sees the instrumentation and reports "may be used uninitialized"
# inside the standard library (std::regex, std::function); that one warning is off there.
function(varnel_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8 $<$<BOOL:${VARNEL_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${VARNEL_WERROR}>:-Werror>
                                             $<$<BOOL:${VARNEL_SANITIZE}>:-Wno-maybe-uninitialized>)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # A unity build compiles sources as included files, where GCC takes a class with members
      # of the file's own (anonymous) types for a header's.
      target_compile_options(${target} PRIVATE
                             $<$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>:-Wno-subobject-linkage>)
    endif()
  endif()
endfunction()
