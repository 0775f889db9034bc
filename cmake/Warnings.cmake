# One warning policy for every target of the project.
add_library(voxlark_warnings INTERFACE)
target_compile_options(voxlark_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(VOXLARK_WERROR)
  # The build is kept free of warnings; CI keeps it so.
  target_compile_options(voxlark_warnings INTERFACE -Werror)
endif()

if(VOXLARK_SANITIZE OR VOXLARK_FUZZ)
  # -O1 is the usual level for sanitizer and fuzzing builds: the reports stay
  # precise and the build costs far less than -O3 on a small CI machine.
  set(CMAKE_CXX_FLAGS_RELEASE "-O1 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELEASE "-O1 -DNDEBUG")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's flow analysis reports false "may be used uninitialized" warnings
    # (std::optional members) once the sanitizers instrument the code.
    target_compile_options(voxlark_warnings INTERFACE -Wno-maybe-uninitialized)
  else()
    # clang 14 cannot emit the function-type check's prologue for the split
    # parts of a coroutine ("cannot represent a difference across sections");
    # GCC has no such check, so nothing is lost against a GCC build.
    add_compile_options(-fno-sanitize=function)
  endif()
endif()

if(VOXLARK_FUZZ)
  # The parsers under fuzzing live in the core library: it is built with the
  # fuzzer's coverage so the fuzzer sees into them. The sanitizer pass builds
  # the fuzz targets in the same tree, so the core is compiled once for both.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "fuzz targets need clang (CXX=clang++)")
  endif()
  set(VOXLARK_FUZZ_COVERAGE -fsanitize-coverage=inline-8bit-counters,trace-cmp)
endif()
