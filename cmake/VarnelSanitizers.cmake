# VARNEL_SANITIZE=ON builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (`./dev sanitize`, preset linux-sanitize). Undefined behaviour is not recovered from, so a
# test that meets it fails. Included before any target is made.
option(VARNEL_SANITIZE "Build with the address and undefined-behaviour sanitizers" OFF)
if(VARNEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
