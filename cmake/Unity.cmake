# Unity builds: the sources of a target are compiled a batch at a time, as one
# translation unit. Parsing the Qt, QCoro and GoogleTest headers and compiling
# their inline code once per batch instead of once per file cuts the cold
# build of a library to about a third on a small CI machine. The test programs
# are batched the same way, one folder of tests at a time (tests/CMakeLists.txt).
# VOXLARK_UNITY=OFF builds file by file (for tools that want one unit per file).
option(VOXLARK_UNITY "Compile sources in batches (unity build)" ON)
if(VOXLARK_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC takes a source included into a batch for a header, and then flags
  # every coroutine frame that holds a file-local type (-Wsubobject-linkage),
  # which is sound only for real headers.
  target_compile_options(voxlark_warnings INTERFACE -Wno-subobject-linkage)
endif()

# voxlark_unity(TARGET [SEPARATE file...]): batches TARGET's sources; the files
# after SEPARATE stay units of their own, each for the reason written beside
# it. Which files share a batch follows from the file order, so a file-local
# helper (anonymous namespace, static) needs a name no other file of the
# target uses: a clash fails with "redefinition of …" or "… is ambiguous", or
# silently makes two helpers overloads, where a call may pick the other
# file's. Name the helper for what it does, or use the shared one.
function(voxlark_unity target)
  if(NOT VOXLARK_UNITY)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SEPARATE")
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(arg_SEPARATE)
    set_source_files_properties(${arg_SEPARATE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
