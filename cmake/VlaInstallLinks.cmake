# Run by cmake --install (VlaInstall.cmake sets VLA_LANG_INI, VLA_PKG_DIR and VLA_PROGRAMS).
# lang.ini lives in the configuration folder, and the program's folder links to it; a lang.ini
# already there is the user's choice and is kept. The programs get links in bin/.
set(_root "$ENV{DESTDIR}")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_etc_dir /etc/vlassistant)
else()
  set(_etc_dir ${CMAKE_INSTALL_PREFIX}/etc/vlassistant)
endif()
set(_pkg_dir ${CMAKE_INSTALL_PREFIX}/${VLA_PKG_DIR})

if(EXISTS "${_root}${_etc_dir}/lang.ini")
  message(STATUS "Kept: ${_root}${_etc_dir}/lang.ini")
else()
  file(INSTALL "${VLA_LANG_INI}" DESTINATION "${_etc_dir}")  # file(INSTALL) adds DESTDIR itself
endif()
file(RELATIVE_PATH _link "${_pkg_dir}" "${_etc_dir}/lang.ini")
file(CREATE_LINK "${_link}" "${_root}${_pkg_dir}/lang.ini" SYMBOLIC)
message(STATUS "Link: ${_root}${_pkg_dir}/lang.ini -> ${_link}")

file(MAKE_DIRECTORY "${_root}${CMAKE_INSTALL_PREFIX}/bin")
file(RELATIVE_PATH _bin_to_pkg "${CMAKE_INSTALL_PREFIX}/bin" "${_pkg_dir}")
foreach(_program IN LISTS VLA_PROGRAMS)
  if(EXISTS "${_root}${_pkg_dir}/${_program}")
    file(CREATE_LINK "${_bin_to_pkg}/${_program}" "${_root}${CMAKE_INSTALL_PREFIX}/bin/${_program}" SYMBOLIC)
    message(STATUS "Link: ${_root}${CMAKE_INSTALL_PREFIX}/bin/${_program} -> ${_bin_to_pkg}/${_program}")
  endif()
endforeach()
