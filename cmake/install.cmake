# What `make install` (cmake --install) puts under the prefix, and so what
# the Debian package holds:
#   bin/                          handout, prnsel, netshell
#   share/<name>/help/            the help files, found without APPEND
#   share/man/man1, man5          the manual pages
#   share/doc/<name>/             README.md, an example settings file, the demo
set(CLASSROOM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${CLASSROOM_PACKAGE_NAME})

foreach(program handout prnsel netshell)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

file(GLOB CLASSROOM_HELP_FILES ${CMAKE_SOURCE_DIR}/help/*.hlp ${CMAKE_SOURCE_DIR}/help/*.HLP)
install(FILES ${CLASSROOM_HELP_FILES} DESTINATION ${CLASSROOM_HELP_DIR})

# The manual pages carry the version: each is filled in from man/<page>.in.
foreach(page handout.1 prnsel.1 netshell.1 workstation.toml.5)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  string(REGEX MATCH "[0-9]$" section ${page})
  install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/workstation.toml.example
        DESTINATION ${CLASSROOM_DOC_DIR})
file(GLOB CLASSROOM_DOCS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CLASSROOM_DOCS} DESTINATION ${CLASSROOM_DOC_DIR}/docs)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo DESTINATION ${CLASSROOM_DOC_DIR})
