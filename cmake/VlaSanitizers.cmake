if(VLA_SANITIZE)
  string(REPLACE ";" "," _vla_san "${VLA_SANITIZE}")
  add_compile_options(-fsanitize=${_vla_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_vla_san})
  message(STATUS "Building with sanitizers: ${_vla_san}")
endif()

# Shared objects refuse undefined symbols (-Wl,--no-undefined), except under clang's sanitizers:
# clang leaves the sanitizer runtime's symbols to the program that loads the library.
set(VLA_NO_UNDEFINED_LINK_OPTION -Wl,--no-undefined)
if(VLA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(VLA_NO_UNDEFINED_LINK_OPTION "")
endif()
