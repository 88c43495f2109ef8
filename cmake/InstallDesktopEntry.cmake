# Run by `cmake --install` (and cpack): the application menu's entry names
# the program by the path it is installed at. KWin finds a program's entry by
# that path alone, and grants what the entry's X-KDE-Wayland-Interfaces asks
# for (the window list, for the active window) only through it.
# Set by the install code before this: NIMBRELLA_SOURCE_DIR,
# NIMBRELLA_BINDIR, NIMBRELLA_DATADIR.

set(executable "${CMAKE_INSTALL_PREFIX}/${NIMBRELLA_BINDIR}/nimbrella")
if(IS_ABSOLUTE "${NIMBRELLA_BINDIR}")
  set(executable "${NIMBRELLA_BINDIR}/nimbrella")
endif()
# The entry's quoting, then its string escapes.
if(executable MATCHES "[ \t\"'\\\\><~|&;$*?#()`%]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" executable "${executable}")
  set(executable "\"${executable}\"")
  string(REPLACE "\\" "\\\\" executable "${executable}")
  string(REPLACE "%" "%%" executable "${executable}")
endif()
file(READ "${NIMBRELLA_SOURCE_DIR}/resources/desktop/local.prototype.nimbrella.desktop" entry)
string(REGEX REPLACE "\nExec=[^\n]*\n" "\nExec=${executable}\n" entry "${entry}")
# Made beside its destination, the one place sure to be writable (the build
# folder need not be, to a user installing into a prefix of their own), and
# installed from there, so that it is listed with the installed files.
set(applications "${CMAKE_INSTALL_PREFIX}/${NIMBRELLA_DATADIR}/applications")
set(made "$ENV{DESTDIR}${applications}/.local.prototype.nimbrella.desktop.new")
file(WRITE "${made}" "${entry}")
file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${made}" RENAME local.prototype.nimbrella.desktop)
file(REMOVE "${made}")
