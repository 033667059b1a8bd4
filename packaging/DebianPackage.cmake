# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files of the Debian
# package, before it is packed: what only the package carries, and its
# dependencies.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(doc "${root}/usr/share/doc/quorell")

# The changelog every Debian package has, compressed as dpkg expects.
execute_process(COMMAND date -u -R -d "${CPACK_QUORELL_RELEASE_DATE}"
  OUTPUT_VARIABLE QUORELL_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
set(QUORELL_DEBIAN_VERSION "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(QUORELL_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(PROJECT_VERSION "${CPACK_PACKAGE_VERSION}")
configure_file("${CPACK_QUORELL_SOURCE_DIR}/changelog.Debian.in" "${doc}/changelog.Debian" @ONLY)
execute_process(COMMAND gzip -9nf "${doc}/changelog.Debian" COMMAND_ERROR_IS_FATAL ANY)

# Where a lintian tag is wrong for this package, and why.
configure_file("${CPACK_QUORELL_SOURCE_DIR}/lintian-overrides"
  "${root}/usr/share/lintian/overrides/quorell" COPYONLY)

# The programs and modules, as Debian strips them: without the compiler's
# .comment, and their run-time dependencies as dpkg-shlibdeps names them.
# Worked out here rather than by CPack, which would add ldconfig calls for
# modules that are not on the loader's path.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${root}/*")
set(elves "")
foreach(file IN LISTS staged)
  if(NOT IS_SYMLINK "${file}")
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      list(APPEND elves "${file}")
    endif()
  endif()
endforeach()
foreach(elf IN LISTS elves)
  execute_process(COMMAND objcopy --remove-section=.comment "${elf}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "")
execute_process(COMMAND dpkg-shlibdeps -O ${elves} WORKING_DIRECTORY "${work}"
  OUTPUT_VARIABLE shlibs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${work}")
string(REGEX REPLACE "^shlibs:Depends=" "" shlibs "${shlibs}")
if(CPACK_DEBIAN_PACKAGE_DEPENDS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${shlibs}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${shlibs}")
endif()
