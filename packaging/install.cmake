# What `cmake --install` puts where, and the packages CPack makes from it:
# on Linux a Debian package, from the Windows x86_64 cross build a ZIP that
# holds both Windows executables.
include(GNUInstallDirs)

# The manual pages (English for every locale, Portuguese for pt_BR) and the
# changelog name the version of project(), which is kept in one place.
foreach(page doc/segundos.1 doc/pt_BR/segundos.1)
  file(STRINGS ${page} th REGEX "^\\.TH ")
  if(NOT th MATCHES "\"segundos ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "${page} does not name segundos ${PROJECT_VERSION} in its .TH line")
  endif()
endforeach()
file(STRINGS packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^segundos \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with version ${PROJECT_VERSION}")
endif()

if(WIN32)
  install(TARGETS segundos RUNTIME DESTINATION . COMPONENT program)

  # Texts for Windows users, in UTF-16 (where iconv is found; windows-text.cmake
  # says why) with CR LF line ends: the Portuguese user guide and manual,
  # written for the Windows console, the license, the changelog, and the
  # English manual page as plain text (where groff is found, as on Linux for
  # the cross build).
  find_program(SEGUNDOS_GROFF groff)
  find_program(SEGUNDOS_ICONV iconv)
  if(NOT SEGUNDOS_ICONV)
    message(STATUS "iconv not found: the texts are installed in UTF-8, which cmd's type shows only under chcp 65001")
  endif()
  set(texts
    "packaging/windows/LEIAME.txt|LEIAME.txt"
    "packaging/windows/manual.txt|manual.txt"
    "LICENSE|LICENSE.txt"
    "packaging/changelog|changelog.txt")
  if(SEGUNDOS_GROFF)
    list(APPEND texts "doc/segundos.1|manual-en.txt")
  else()
    message(STATUS "groff not found: the English manual page is left out of the install")
  endif()
  set(outputs)
  foreach(pair IN LISTS texts)
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 name)
    add_custom_command(OUTPUT windows/${name}
      COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/${source}
        -DOUT=${CMAKE_CURRENT_BINARY_DIR}/windows/${name} -DGROFF=${SEGUNDOS_GROFF} -DICONV=${SEGUNDOS_ICONV}
        -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows-text.cmake
      DEPENDS ${source} packaging/windows-text.cmake
      VERBATIM)
    list(APPEND outputs ${CMAKE_CURRENT_BINARY_DIR}/windows/${name})
  endforeach()
  add_custom_target(segundos_docs ALL DEPENDS ${outputs})
  install(FILES ${outputs} DESTINATION . COMPONENT doc)
else()
  install(TARGETS segundos COMPONENT program)

  # The manual pages and the changelog go compressed, as Debian's policy
  # asks; -n keeps the name and time out of the gzip header, so builds match.
  find_program(SEGUNDOS_GZIP gzip REQUIRED)
  set(gzipped)
  foreach(pair "doc/segundos.1|man/man1/segundos.1" "doc/pt_BR/segundos.1|man/pt_BR/man1/segundos.1"
      "packaging/changelog|changelog")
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
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/man1/segundos.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT doc)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/pt_BR/man1/segundos.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/pt_BR/man1 COMPONENT doc)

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

# The packages' file times are those of the last commit (or the changelog's
# date outside a git checkout), unless SOURCE_DATE_EPOCH is set: two builds
# of the same sources give the same bytes. packaging/cpack-project.cmake puts
# it in CPack's environment.
find_package(Git QUIET)
set(CPACK_SEGUNDOS_SOURCE_DATE_EPOCH "")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    OUTPUT_VARIABLE CPACK_SEGUNDOS_SOURCE_DATE_EPOCH
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()
if(NOT CPACK_SEGUNDOS_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  file(STRINGS packaging/changelog trailer REGEX "^ -- ")
  list(GET trailer 0 trailer)
  string(REGEX REPLACE ".*, ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9:]+) .*" "\\1 \\2 \\3 \\4" date "${trailer}")
  execute_process(COMMAND date -u -d "${date}" +%s
    OUTPUT_VARIABLE CPACK_SEGUNDOS_SOURCE_DATE_EPOCH
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/cpack-project.cmake)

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
    # A checksum file beside the ZIP: segundos-1.0-windows.zip.sha256.
    set(CPACK_PACKAGE_CHECKSUM SHA256)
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
