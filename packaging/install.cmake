# What `cmake --install` puts where, and the packages CPack makes from it:
# on Linux a Debian package, from the Windows x86_64 cross build a ZIP that
# holds both Windows executables.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS segundos RUNTIME DESTINATION . COMPONENT program)
  install(FILES README.md LICENSE DESTINATION . COMPONENT doc)
else()
  install(TARGETS segundos COMPONENT program)

  # The manual page and the changelog go compressed, as Debian's policy asks;
  # -n keeps the name and time out of the gzip header, so builds match.
  find_program(SEGUNDOS_GZIP gzip REQUIRED)
  file(STRINGS packaging/changelog changelog_head LIMIT_COUNT 1)
  if(NOT changelog_head MATCHES "^segundos \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog does not start with version ${PROJECT_VERSION}")
  endif()
  set(gzipped)
  foreach(pair "doc/segundos.1|segundos.1" "packaging/changelog|changelog")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    add_custom_command(OUTPUT ${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${name}
      COMMAND ${SEGUNDOS_GZIP} -9nf ${name}
      DEPENDS ${source}
      VERBATIM)
    list(APPEND gzipped ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  endforeach()
  add_custom_target(segundos_docs ALL DEPENDS ${gzipped})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/segundos.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT doc)

  # The license in Debian's machine-readable copyright format.
  file(READ LICENSE license)
  string(REGEX REPLACE "^.*\n(Permission is hereby)" "\\1" license "${license}")
  string(REGEX REPLACE "\n+$" "" license "${license}")
  string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " license_text " ${license}")
  configure_file(packaging/copyright.in copyright @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT doc)
endif()

set(CPACK_PACKAGE_NAME segundos)
set(CPACK_PACKAGE_VENDOR "The segundos authors")
set(CPACK_PACKAGE_CONTACT "segundos maintainers <segundos@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns a total of seconds into hours, minutes and seconds")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(SEGUNDOS_WINDOWS_X86_BUILD ${CMAKE_SOURCE_DIR}/build/windows-x86 CACHE PATH
      "The 32-bit Windows build whose executable joins the ZIP")
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME segundos-${PROJECT_VERSION}-windows)
    # Build directory, project, component, folder in the ZIP: each build's
    # own executable, and the texts once.
    set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};segundos;program;/x64"
      "${SEGUNDOS_WINDOWS_X86_BUILD};segundos;program;/x86"
      "${CMAKE_BINARY_DIR};segundos;doc;/")
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Below the summary, which CPack puts first.
  set(CPACK_PACKAGE_DESCRIPTION "A small interactive console dialogue in Portuguese: it asks for a total
of seconds, shows the hours, minutes and seconds it makes up, and waits
for one key, Backspace to end or any other key for the next total.
Without a console it reads totals from standard input in a pipeline.")
endif()
include(CPack)
