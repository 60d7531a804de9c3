# Debian packages built by CPack from the install components:
#   parlora          the tool, its man pages, shell completions and docs
#   parlora-sandbox  the local stand-in of the service and its man page
# scripts/package.sh runs cpack and leaves both .deb files in dist/.

include(GNUInstallDirs)

set(PARLORA_MAINTAINER "the parlora authors <maintainers@parlora.invalid>")

# Debian wants a copyright file and a compressed changelog in every package's
# doc folder. The copyright file is LICENSE in the machine-readable layout.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX REPLACE "\n$" "" license_text "${license_text}")
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text "${license_text}")
set(copyright_file ${PROJECT_BINARY_DIR}/packaging/copyright)
file(WRITE ${copyright_file}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: parlora\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 the parlora authors\n"
  "License: Expat\n"
  " ${license_text}\n")

set(components parlora)
if(PARLORA_SANDBOX)
  list(APPEND components parlora-sandbox)
endif()
foreach(component IN LISTS components)
  install(FILES ${copyright_file} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${component}
          COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/changelog DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${component}
          COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parlora)
set(CPACK_PACKAGE_VENDOR "the parlora authors")
set(CPACK_PACKAGE_CONTACT "${PARLORA_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PARLORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://app.parlora.com")
# A cross build's packages carry the target's Debian architecture, and
# dpkg-shlibdeps (run by cpack) must look for the target's libraries: it
# takes the architecture from DEB_HOST_ARCH, set in cpack's own process by
# the project config file.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -qDEB_HOST_ARCH -t ${CMAKE_LIBRARY_ARCHITECTURE}
                  OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE deb_arch_status)
  if(NOT deb_arch_status EQUAL 0 OR NOT deb_arch)
    message(FATAL_ERROR "no Debian architecture for ${CMAKE_LIBRARY_ARCHITECTURE} (dpkg-architecture)")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
  set(cpack_project_config ${PROJECT_BINARY_DIR}/packaging/CPackProjectConfig.cmake)
  file(WRITE ${cpack_project_config} "set(ENV{DEB_HOST_ARCH} ${deb_arch})\n")
  set(CPACK_PROJECT_CONFIG_FILE ${cpack_project_config})
endif()
# Man pages, changelogs and the README are compressed in the staging tree
# only, so that a plain `cmake --install` keeps them readable as they are.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CompressDocs.cmake)

set(CPACK_DEBIAN_PARLORA_PACKAGE_NAME parlora)
set(CPACK_DEBIAN_PARLORA_DESCRIPTION
"command-line client for the Parlora company REST API
parlora lists and changes a company's WhatsApp accounts, chats, messages,
schedules, data collections and records, settings and profile; sends
messages now, on given dates or on a recurring schedule, with image
attachments; and exports a whole company account with `parlora dump` into a
folder tree of YAML, Markdown, JavaScript and CSV files.

Every command prints indented JSON on standard output, errors on standard
error, and exits with status 0 or 1, so it fits in scripts.")

set(CPACK_DEBIAN_PARLORA-SANDBOX_PACKAGE_NAME parlora-sandbox)
set(CPACK_DEBIAN_PARLORA-SANDBOX_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PARLORA-SANDBOX_DESCRIPTION
"local stand-in of the Parlora REST API
parlora-sandbox serves every endpoint of the Parlora company REST API on a
loopback port, seeded with a demo company, so that the parlora command-line
client can be tried, and scripts written and tested, without an account.")

include(CPack)
