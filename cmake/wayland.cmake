# Wayland protocol code, generated at build time by wayland-scanner from the
# protocols' XML: Debian's wayland-protocols where it packages the protocol,
# else the project's own file (the wlroots protocols).
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client wayland-egl wayland-cursor egl xkbcommon)
pkg_get_variable(DRALIN_WAYLAND_PROTOCOLS wayland-protocols pkgdatadir)
if(NOT DRALIN_WAYLAND_PROTOCOLS)
  message(FATAL_ERROR "wayland-protocols is missing: run scripts/install-deps.sh")
endif()
find_program(DRALIN_WAYLAND_SCANNER wayland-scanner REQUIRED)

# dralin_wayland_protocol(TARGET XML): the protocol's client header
# (NAME-client.h, on the target's include path) and its glue code, compiled
# into the target. Each target has its own folder: make would run two targets'
# rules for one output at once.
function(dralin_wayland_protocol target xml)
  get_filename_component(name ${xml} NAME_WE)
  set(dir ${CMAKE_BINARY_DIR}/wayland_protocols/${target})
  add_custom_command(OUTPUT ${dir}/${name}-client.h ${dir}/${name}.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${DRALIN_WAYLAND_SCANNER} client-header ${xml} ${dir}/${name}-client.h
    COMMAND ${DRALIN_WAYLAND_SCANNER} private-code ${xml} ${dir}/${name}.c
    DEPENDS ${xml}
    VERBATIM)
  target_sources(${target} PRIVATE ${dir}/${name}.c ${dir}/${name}-client.h)
  target_include_directories(${target} SYSTEM PRIVATE ${dir})
endfunction()
