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
# after SEPARATE define file-local names (helpers in an anonymous namespace)
# that clash with another file's of the same target, so they stay units of
# their own. A new file whose helper clashes with another file's in its batch
# fails to compile with "redefinition of …" or "… is ambiguous": give the
# helper a distinct name, share it, or list the file here.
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
