# Installation and packages. `cmake --install` lays the program out as below;
# cpack turns that into a Debian package and a tarball on Linux, and a zip of
# dralin.scr on Windows. `make package` runs both.
#
#   bin/dralin
#   lib/dralin/password.cpl.so, lib/dralin/mpr.dll.so   (components/)
#   share/man/man6/dralin.6.gz
#   lib/systemd/user/dralin-watch.service   (dralin --watch, not enabled)
#   libexec/xscreensaver/dralin, share/xscreensaver/config/dralin.xml,
#   share/applications/screensavers/dralin.desktop   (hack/)
#   share/doc/dralin/README, copyright, changelog.gz
#
# The tarball has README (the users' one) and LICENSE at its top as well.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME dralin)
set(CPACK_PACKAGE_VENDOR "Dralin Project")
set(CPACK_PACKAGE_CONTACT "Dralin Project <dralin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "OpenGL particle-fountain screen saver")
set(CPACK_PACKAGE_DESCRIPTION
  "A fountain of glowing particles over a night-sky picture, with two credit
lines and music in a loop. It runs full screen from its own idle watcher
(dralin --watch, a systemd user unit), from another such as xautolock, or as
one of XScreenSaver's displays, and can ask for a password before it closes.")
# Packages carry no debug sections: cpack installs with install/strip.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Folders the install creates get 0755 whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  install(TARGETS dralin RUNTIME DESTINATION .)
  # Windows line ends, for Notepad.
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows-readme.txt ${CMAKE_BINARY_DIR}/packaging/README.txt
                 @ONLY NEWLINE_STYLE WIN32)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  # The layer looks for the components in <program's folder>/../lib/dralin.
  if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin")
    message(WARNING "CMAKE_INSTALL_BINDIR is ${CMAKE_INSTALL_BINDIR}: the installed program looks for its "
                    "password components in its folder's ../lib/dralin, which is lib/dralin only beside bin")
  endif()
  install(TARGETS dralin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The watcher's user unit, where systemd looks for the packages' units.
  install(FILES packaging/dralin-watch.service DESTINATION lib/systemd/user)

  # Debian wants the manual page and the changelog compressed at full strength,
  # without a time stamp in the gzip header.
  set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
  set(compressed)
  foreach(doc dralin.6 changelog)
    add_custom_command(OUTPUT ${packaging_out}/${doc}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/${doc} ${packaging_out}/${doc}
      COMMAND gzip -9nf ${packaging_out}/${doc}
      DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${doc}
      VERBATIM)
    list(APPEND compressed ${packaging_out}/${doc}.gz)
  endforeach()
  add_custom_target(packaging_docs ALL DEPENDS ${compressed})
  install(FILES ${packaging_out}/dralin.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  # The users' README, not the developers' one at the top of the source.
  install(FILES packaging/README packaging/copyright ${packaging_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # What Debian's strip leaves out too: the compilers' names and versions.
  find_program(DRALIN_OBJCOPY NAMES objcopy REQUIRED)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(elf bin/dralin lib/dralin/password.cpl.so lib/dralin/mpr.dll.so libexec/xscreensaver/dralin)
        set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${elf}\")
        if(EXISTS \"\${path}\")
          execute_process(COMMAND \"${DRALIN_OBJCOPY}\" --remove-section=.comment \"\${path}\" COMMAND_ERROR_IS_FATAL ANY)
        endif()
      endforeach()
    endif()")

  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION x11)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends comes from the libraries the program and the components link, and
  # the two the layer loads itself when music is first opened (sound_library.cpp),
  # at the versions their symbol files give for the functions it looks up.
  # dpkg-shlibdeps runs in cpack_project.cmake rather than through CPack's own
  # option, which would also call ldconfig from postinst and postrm for the
  # components in lib/dralin: private modules no other program links.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(DRALIN_SOUND_DEPENDS "libsdl2-2.0-0 (>= 2.0.12), libsdl2-mixer-2.0-0 (>= 2.0.4)")
  find_program(DRALIN_DPKG_SHLIBDEPS NAMES dpkg-shlibdeps DOC "dpkg-dev's dpkg-shlibdeps, for the package's Depends")
  set(elf_targets dralin)
  foreach(target password_cpl mpr_dll dralin_xscreensaver_hack)
    if(TARGET ${target})
      list(APPEND elf_targets ${target})
    endif()
  endforeach()
  list(TRANSFORM elf_targets REPLACE "(.+)" "$<TARGET_FILE:\\1>" OUTPUT_VARIABLE DRALIN_ELF_FILES)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/cpack_project.cmake.in
                 ${CMAKE_BINARY_DIR}/packaging/cpack_project.cmake.genex @ONLY)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/packaging/cpack_project.cmake
       INPUT ${CMAKE_BINARY_DIR}/packaging/cpack_project.cmake.genex)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/cpack_project.cmake)
  # Run by cpack for the tarball only, in its staging folder before it is packed.
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/tarball_top.cmake @ONLY CONTENT [[
file(COPY "@CMAKE_SOURCE_DIR@/packaging/README" "@CMAKE_SOURCE_DIR@/LICENSE"
     DESTINATION "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
]])
  # The saver's preview is made for XScreenSaver; the full screen wants only an
  # idle watcher, on X11 or on Wayland.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver | xautolock | swayidle")
endif()

include(CPack)
