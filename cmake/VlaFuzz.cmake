# libFuzzer targets (VLA_BUILD_FUZZ): clang only, meant with VLA_SANITIZE="address;undefined".
# Every target of the build gets the coverage instrumentation the fuzzer steers by; the fuzz
# programs themselves link libFuzzer's main (tests/fuzz/CMakeLists.txt).
if(VLA_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VLA_BUILD_FUZZ needs clang (libFuzzer): configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  message(STATUS "Building the fuzz targets (libFuzzer)")
endif()
