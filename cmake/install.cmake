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

# The manual pages carry the version and its date: each is filled in from
# man/<page>.in. Their examples name the folder the demo is installed in,
# which only the install step knows (make install under /usr/local, the
# package under /usr): build/man/<page> has the configured prefix (for
# reading in the build tree and for the tests), and the install step writes
# the page again for the prefix it installs under.
set(CLASSROOM_MAN_PAGES handout.1 prnsel.1 netshell.1 workstation.toml.5)
foreach(page ${CLASSROOM_MAN_PAGES})
  set(CLASSROOM_DOC_PATH @CLASSROOM_DOC_PATH@)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.in ${CMAKE_BINARY_DIR}/man/template/${page} @ONLY)
  set(CLASSROOM_DOC_PATH ${CMAKE_INSTALL_PREFIX}/${CLASSROOM_DOC_DIR})
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  string(REGEX MATCH "[0-9]$" section ${page})
  install(CODE "
    file(READ \"${CMAKE_BINARY_DIR}/man/template/${page}\" page_text)
    string(REPLACE \"@CLASSROOM_DOC_PATH@\" \"\${CMAKE_INSTALL_PREFIX}/${CLASSROOM_DOC_DIR}\"
           page_text \"\${page_text}\")
    file(WRITE \"${CMAKE_BINARY_DIR}/man/installed/${page}\" \"\${page_text}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man${section}\"
         TYPE FILE FILES \"${CMAKE_BINARY_DIR}/man/installed/${page}\")")
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/workstation.toml.example
        DESTINATION ${CLASSROOM_DOC_DIR})
file(GLOB CLASSROOM_DOCS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CLASSROOM_DOCS} DESTINATION ${CLASSROOM_DOC_DIR}/docs)
# The empty .keep files only keep the demo's empty folders (a home with
# nothing in it, the state folder) in the repository; the folders are
# installed without them.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo DESTINATION ${CLASSROOM_DOC_DIR}
        PATTERN .keep EXCLUDE)
