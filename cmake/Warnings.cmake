# One warning policy for every target of the project.
add_library(voxlark_warnings INTERFACE)
target_compile_options(voxlark_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

if(VOXLARK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VOXLARK_FUZZ)
  # Coverage for the library too, so the fuzzer sees into the parsers.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
