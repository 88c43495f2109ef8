# The Wayland backends, added to nimbrella_platform. Client code for the
# protocols comes from wayland-scanner: the common ones from Debian's
# wayland-protocols and plasma-wayland-protocols, the wlroots ones (layer
# shell, gamma, output management, power, foreign toplevels, virtual
# pointer and keyboard) from the copies beside this
# file (their licences travel inside them).
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client wayland-cursor)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
find_path(PLASMA_PROTOCOLS_DIR idle.xml PATHS /usr/share/plasma-wayland-protocols REQUIRED)

set(wayland_protocol_files
  ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml
  ${WAYLAND_PROTOCOLS_DIR}/staging/ext-idle-notify/ext-idle-notify-v1.xml
  ${WAYLAND_PROTOCOLS_DIR}/staging/xdg-activation/xdg-activation-v1.xml
  ${WAYLAND_PROTOCOLS_DIR}/unstable/keyboard-shortcuts-inhibit/keyboard-shortcuts-inhibit-unstable-v1.xml
  ${PLASMA_PROTOCOLS_DIR}/idle.xml
  ${PLASMA_PROTOCOLS_DIR}/blur.xml
  ${PLASMA_PROTOCOLS_DIR}/dpms.xml
  ${PLASMA_PROTOCOLS_DIR}/plasma-window-management.xml
  ${CMAKE_CURRENT_LIST_DIR}/protocols/wlr-layer-shell-unstable-v1.xml
  ${CMAKE_CURRENT_LIST_DIR}/protocols/wlr-gamma-control-unstable-v1.xml
  ${CMAKE_CURRENT_LIST_DIR}/protocols/wlr-output-management-unstable-v1.xml
  ${CMAKE_CURRENT_LIST_DIR}/protocols/wlr-output-power-management-unstable-v1.xml
  ${CMAKE_CURRENT_LIST_DIR}/protocols/wlr-foreign-toplevel-management-unstable-v1.xml
  # GNOME's own, which mutter offers (its first version, written out here).
  ${CMAKE_CURRENT_LIST_DIR}/protocols/gtk-shell.xml
  # Tests drive a pointer and a keyboard with these (KWin: fake-input).
  ${PLASMA_PROTOCOLS_DIR}/fake-input.xml
  ${CMAKE_CURRENT_LIST_DIR}/protocols/wlr-virtual-pointer-unstable-v1.xml
  ${CMAKE_CURRENT_LIST_DIR}/protocols/virtual-keyboard-unstable-v1.xml)
set(wayland_generated ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${wayland_generated})
foreach(xml ${wayland_protocol_files})
  get_filename_component(base ${xml} NAME_WE)
  add_custom_command(
    OUTPUT ${wayland_generated}/${base}-client.h ${wayland_generated}/${base}-protocol.c
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${wayland_generated}/${base}-client.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${wayland_generated}/${base}-protocol.c
    DEPENDS ${xml} VERBATIM)
  list(APPEND wayland_sources ${wayland_generated}/${base}-client.h ${wayland_generated}/${base}-protocol.c)
endforeach()
# The generated code is C.
enable_language(C)

target_sources(nimbrella_platform PRIVATE ${wayland_sources}
  ${CMAKE_CURRENT_LIST_DIR}/ClickThroughToplevel.h ${CMAKE_CURRENT_LIST_DIR}/ClickThroughToplevel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyboardHoldSurface.h ${CMAKE_CURRENT_LIST_DIR}/KeyboardHoldSurface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyboardShortcutsInhibitor.h ${CMAKE_CURRENT_LIST_DIR}/KeyboardShortcutsInhibitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayerShellMirror.h ${CMAKE_CURRENT_LIST_DIR}/LayerShellMirror.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ModalDialogPlacement.h ${CMAKE_CURRENT_LIST_DIR}/ModalDialogPlacement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OutsideClickCatcher.h ${CMAKE_CURRENT_LIST_DIR}/OutsideClickCatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlasmaActiveWindow.h ${CMAKE_CURRENT_LIST_DIR}/PlasmaActiveWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SwayIpc.h ${CMAKE_CURRENT_LIST_DIR}/SwayIpc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaylandClient.h ${CMAKE_CURRENT_LIST_DIR}/WaylandClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaylandDisplayControls.h ${CMAKE_CURRENT_LIST_DIR}/WaylandDisplayControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaylandScreenDimmer.h ${CMAKE_CURRENT_LIST_DIR}/WaylandScreenDimmer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaylandDisplaySystem.h ${CMAKE_CURRENT_LIST_DIR}/WaylandDisplaySystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaylandKeyboardGuard.h
  ${CMAKE_CURRENT_LIST_DIR}/WaylandInputForwarder.h ${CMAKE_CURRENT_LIST_DIR}/WaylandInputForwarder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaylandIdleMonitor.h ${CMAKE_CURRENT_LIST_DIR}/WaylandIdleMonitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaylandWindowEffects.h ${CMAKE_CURRENT_LIST_DIR}/WaylandWindowEffects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WlrActiveWindow.h ${CMAKE_CURRENT_LIST_DIR}/WlrActiveWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WlrDisplayModes.h ${CMAKE_CURRENT_LIST_DIR}/WlrDisplayModes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WlrGammaControl.h ${CMAKE_CURRENT_LIST_DIR}/WlrGammaControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WlrOutputPower.h ${CMAKE_CURRENT_LIST_DIR}/WlrOutputPower.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WlrToplevelActivation.h ${CMAKE_CURRENT_LIST_DIR}/WlrToplevelActivation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XdgActivation.h ${CMAKE_CURRENT_LIST_DIR}/XdgActivation.cpp
  # Last, so that the batches the sources before it compile in stay as they were.
  ${CMAKE_CURRENT_LIST_DIR}/KWinScripting.h ${CMAKE_CURRENT_LIST_DIR}/KWinScripting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KWinWindowList.h ${CMAKE_CURRENT_LIST_DIR}/KWinWindowList.cpp)
target_include_directories(nimbrella_platform PRIVATE ${wayland_generated})
target_link_libraries(nimbrella_platform PRIVATE PkgConfig::WAYLAND_CLIENT Qt6::GuiPrivate)
