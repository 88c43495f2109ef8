# Run by `cmake --install` (and cpack): the files that only a system install
# can use go where the system reads them, and only there. PAM reads services
# from /etc/pam.d alone; the system manager reads units below /usr and
# /usr/local, and the units name the daemon at the path the programs were
# built for. Into any other prefix (a user's own, say) neither is installed,
# and that install completes.
# Set by the install code before this: NIMBRELLA_SOURCE_DIR,
# NIMBRELLA_BINARY_DIR, NIMBRELLA_CONFIGURED_PREFIX, NIMBRELLA_LIBEXECDIR,
# NIMBRELLA_WAKEMOND_SOCKET, NIMBRELLA_WAKE_DAEMON.

set(system_prefix FALSE)
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
  set(system_prefix TRUE)
endif()

if(system_prefix)
  file(INSTALL DESTINATION /etc/pam.d TYPE FILE FILES "${NIMBRELLA_SOURCE_DIR}/resources/pam.d/nimbrella")
else()
  message(STATUS "Not installing the PAM service: PAM reads only /etc/pam.d, which belongs to a system install "
                 "(prefix /usr or /usr/local). Without it, ending a protected rest cannot check the password.")
endif()

if(NIMBRELLA_WAKE_DAEMON)
  if(system_prefix AND CMAKE_INSTALL_PREFIX STREQUAL NIMBRELLA_CONFIGURED_PREFIX)
    set(NIMBRELLA_WAKEMOND_EXECUTABLE "${CMAKE_INSTALL_PREFIX}/${NIMBRELLA_LIBEXECDIR}/nimbrella/wakemond")
    get_filename_component(NIMBRELLA_WAKEMOND_SOCKET_DIR "${NIMBRELLA_WAKEMOND_SOCKET}" DIRECTORY)
    foreach(unit nimbrella-wakemond.socket nimbrella-wakemond.service)
      configure_file("${NIMBRELLA_SOURCE_DIR}/wake-daemon/systemd/${unit}.in" "${NIMBRELLA_BINARY_DIR}/install-units/${unit}" @ONLY)
      file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE
           FILES "${NIMBRELLA_BINARY_DIR}/install-units/${unit}")
    endforeach()
  else()
    message(STATUS "Not installing the wake daemon's systemd units: the system manager uses them only in a system "
                   "install into the prefix the build was configured with (${NIMBRELLA_CONFIGURED_PREFIX}). "
                   "Scheduled system actions then do not wake the computer.")
  endif()
endif()
