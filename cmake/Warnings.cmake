# One warning policy for every target of the project.
add_library(voxlark_warnings INTERFACE)
target_compile_options(voxlark_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(VOXLARK_WERROR)
  # The build is kept free of warnings; CI keeps it so.
  target_compile_options(voxlark_warnings INTERFACE -Werror)
endif()

if(VOXLARK_SANITIZE)
  # -O1 is the usual level for sanitizer builds: the reports stay precise and
  # the build costs far less than -O3 on a small CI machine.
  set(CMAKE_CXX_FLAGS_RELEASE "-O1 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELEASE "-O1 -DNDEBUG")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's flow analysis reports false "may be used uninitialized" warnings
    # (std::optional members) once the sanitizers instrument the code.
    target_compile_options(voxlark_warnings INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()

if(VOXLARK_FUZZ)
  # Coverage for the library too, so the fuzzer sees into the parsers.
  # Coverage without the PC table, and UBSan only in the targets themselves:
  # clang 14 fails on coroutine functions with either ("cannot represent a
  # difference across sections").
  add_compile_options(-fsanitize=address -fno-omit-frame-pointer
                      -fsanitize-coverage=inline-8bit-counters,trace-cmp)
  add_link_options(-fsanitize=address,undefined)
endif()
