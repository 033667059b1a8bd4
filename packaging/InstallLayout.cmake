# Where an install puts Quorell, relative to the install prefix, so that one
# build installs anywhere: cmake --install --prefix, DESTDIR, CPack.
include(GNUInstallDirs)

# The programs look for their caption font and their catalogs relative to
# their own location (/proc/self/exe), so they live in a folder of their own
# and bin holds links to them.
set(QUORELL_INSTALL_PROGRAMDIR lib/quorell CACHE STRING
  "Folder, relative to the prefix, for the programs and their caption font")

# The desktop's name for the program: file names of the menu entry, the
# AppStream data and the icon, and the window's Wayland app id. On X11 the
# window's WM_CLASS instance is the executable's name, which the menu entry
# repeats as StartupWMClass.
set(QUORELL_APP_ID com.kestrovane.Quorell)
set(QUORELL_WM_CLASS quorell)

# The user guide the window links to. Not under share/doc: minimal Debian
# systems leave that folder out (dpkg path-exclude), and the link must work.
set(QUORELL_INSTALL_GUIDEDIR ${CMAKE_INSTALL_DATAROOTDIR}/quorell CACHE STRING
  "Folder, relative to the prefix, for the user guide (guide.html)")

foreach(dir QUORELL_INSTALL_PROGRAMDIR CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LOCALEDIR
    QUORELL_INSTALL_GUIDEDIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the install prefix")
  endif()
endforeach()
# Compiled into the window: from the programs' folder to the catalogs.
file(RELATIVE_PATH QUORELL_CATALOGS_FROM_PROGRAMDIR
  /prefix/${QUORELL_INSTALL_PROGRAMDIR} /prefix/${CMAKE_INSTALL_LOCALEDIR})
# ... and to the user guide.
file(RELATIVE_PATH QUORELL_GUIDE_FROM_PROGRAMDIR
  /prefix/${QUORELL_INSTALL_PROGRAMDIR} /prefix/${QUORELL_INSTALL_GUIDEDIR}/guide.html)
