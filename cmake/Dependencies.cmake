# Every outside library, found once for the whole tree.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Network Concurrent Gui Widgets Test Multimedia Charts Svg DBus)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(LibArchive REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(WEBRTC_APM REQUIRED IMPORTED_TARGET webrtc-audio-processing)
find_package(GTest REQUIRED)
# cpp-httplib: the static test servers (tests/support). Debian ships it as a
# shared library whose header holds only declarations.
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(Threads REQUIRED)
qcoro_enable_coroutines()

# sherpa-onnx and the onnxruntime it ships, from the pinned npm package that
# scripts/bootstrap unpacks into the build tree. We call them through our own
# declarations, so only the shared libraries are needed.
set(_sherpa_lib "${VOXLARK_SHERPA_DIR}/lib")
if(NOT EXISTS "${_sherpa_lib}/libsherpa-onnx-c-api.so")
  execute_process(COMMAND "${CMAKE_SOURCE_DIR}/scripts/fetch-sherpa" "${VOXLARK_SHERPA_DIR}"
                  RESULT_VARIABLE _fetch_rc)
  if(NOT _fetch_rc EQUAL 0)
    message(FATAL_ERROR "sherpa-onnx runtime missing in ${VOXLARK_SHERPA_DIR}; run scripts/bootstrap")
  endif()
endif()
add_library(sherpa_onnx SHARED IMPORTED GLOBAL)
set_target_properties(sherpa_onnx PROPERTIES IMPORTED_LOCATION "${_sherpa_lib}/libsherpa-onnx-c-api.so")
add_library(onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime PROPERTIES IMPORTED_LOCATION "${_sherpa_lib}/libonnxruntime.so")
set(CMAKE_BUILD_RPATH "${_sherpa_lib}")
# Installed, the programs find the two libraries under their own prefix (cmake
# --install puts them there), never in a build tree that may be gone.
set(VOXLARK_INSTALL_LIBDIR "lib/voxlark")
set(VOXLARK_SHERPA_LIBRARIES "${_sherpa_lib}")
set(CMAKE_INSTALL_RPATH "$ORIGIN/../${VOXLARK_INSTALL_LIBDIR}")
