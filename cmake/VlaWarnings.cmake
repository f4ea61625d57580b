# One interface target carries the warning set; every project target links it.
add_library(vla_warnings INTERFACE)
target_compile_options(vla_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wconversion -Wnull-dereference -Wformat=2
  -Wimplicit-fallthrough
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual>)
if(VLA_WERROR)
  target_compile_options(vla_warnings INTERFACE -Werror)
endif()
