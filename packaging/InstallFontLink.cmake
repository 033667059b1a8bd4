# Installs the caption font as a link to QUORELL_FONT_FILE in
# QUORELL_FONT_DIR (relative to the prefix): relative when the font lies
# under the install prefix, as Debian's policy wants links within /usr,
# absolute otherwise. Run when installing, since the package installs under
# another prefix than make install does.
set(dir "${CMAKE_INSTALL_PREFIX}/${QUORELL_FONT_DIR}")
set(target "${QUORELL_FONT_FILE}")
string(FIND "${QUORELL_FONT_FILE}" "${CMAKE_INSTALL_PREFIX}/" at)
if(at EQUAL 0)
  file(RELATIVE_PATH target "${dir}" "${QUORELL_FONT_FILE}")
endif()
set(link "$ENV{DESTDIR}${dir}/inconsolata.otf")
message(STATUS "Installing: ${link} -> ${target}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${dir}")
file(REMOVE "${link}")
file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${dir}/inconsolata.otf")
