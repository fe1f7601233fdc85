# tonvale-cli for Linux: what `cmake --install` puts under the prefix, and
# the Debian package that CPack makes of exactly that (`cpack` in the build
# tree writes tonvale-cli_VERSION_ARCH.deb). Native builds only; the Windows
# programs ship as the release zip.
#
#   PREFIX/bin/tonvale-cli                     the batch tool; in the package
#                                              stripped as Debian strips
#   PREFIX/share/man/man1/tonvale-cli.1.gz     its manual page, docs/tonvale-cli.1
#   PREFIX/share/doc/tonvale-cli/changelog.gz  packaging/changelog (Debian's format)
#   PREFIX/share/doc/tonvale-cli/copyright     the licence in Debian's machine-
#                                              readable format: packaging/
#                                              copyright.in with LICENSE's holder
#                                              and text
#
# The two .gz files are made as Debian's policy asks, by `gzip -9n`, which
# stores no name and no time. The package is reproducible: its every time
# stamp is the date of the changelog's latest entry (unless the environment
# sets SOURCE_DATE_EPOCH), and its folders are 0755 whatever the umask of
# whoever makes it. The changelog's latest version must be the project's,
# or configuring fails. Debian's checker, lintian, reports nothing about the
# package (tests/package/deb_package_test.sh).
#
# Nothing else of the project has install rules: the test programs, the
# benchmarks and the static libraries stay in the build tree.
include(GNUInstallDirs)

set(TONVALE_CLI_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tonvale-cli)
set(TONVALE_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set(TONVALE_PACKAGE_FILES ${CMAKE_CURRENT_BINARY_DIR}/package-files)

# The changelog's latest entry, its first line, names the version packed.
file(STRINGS ${TONVALE_CHANGELOG} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^tonvale-cli \\(([^)]+)\\) ")
  message(FATAL_ERROR "${TONVALE_CHANGELOG}: the first line is not 'tonvale-cli (VERSION) ...'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${TONVALE_CHANGELOG}: the latest entry is version ${CMAKE_MATCH_1}, "
                      "not the project version ${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}")
endif()

# The copyright file: the holder from LICENSE's "Copyright (c) ..." line,
# and the licence's text after it as a field's continuation lines (each
# indented by one space, an empty line written as " .").
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n+(.+[^\n])\n*$")
  message(FATAL_ERROR "${PROJECT_SOURCE_DIR}/LICENSE: no 'Copyright (c) ...' line followed by the licence's text")
endif()
set(TONVALE_COPYRIGHT "${CMAKE_MATCH_1}")
string(REPLACE "\n" "\n " TONVALE_LICENSE_TEXT " ${CMAKE_MATCH_2}")
while(TONVALE_LICENSE_TEXT MATCHES "\n \n")
  string(REPLACE "\n \n" "\n .\n" TONVALE_LICENSE_TEXT "${TONVALE_LICENSE_TEXT}")
endwhile()
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${TONVALE_PACKAGE_FILES}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${TONVALE_CHANGELOG})

# SOURCE.gz in the build tree from SOURCE, built with the programs.
find_program(TONVALE_GZIP gzip REQUIRED)
set(compressed_texts)
foreach(text ${PROJECT_SOURCE_DIR}/docs/tonvale-cli.1 ${TONVALE_CHANGELOG})
  get_filename_component(name ${text} NAME)
  set(copy ${TONVALE_PACKAGE_FILES}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${text} ${copy}
    COMMAND ${TONVALE_GZIP} -9nf ${copy}
    DEPENDS ${text}
    COMMENT "Compressing ${name} for the package"
    VERBATIM)
  list(APPEND compressed_texts ${copy}.gz)
endforeach()
add_custom_target(tonvale-cli-package-files ALL DEPENDS ${compressed_texts})

install(TARGETS tonvale-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TONVALE_PACKAGE_FILES}/tonvale-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TONVALE_PACKAGE_FILES}/changelog.gz ${TONVALE_PACKAGE_FILES}/copyright
        DESTINATION ${TONVALE_CLI_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tonvale-cli)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Tonvale developers <tonvale@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch hue, saturation and value adjustment of BMP pictures")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "tonvale-cli turns the hue and shifts the saturation and value of BMP\n"
    "pictures of 8, 16, 24 or 32 bits per pixel and saves each as an\n"
    "uncompressed 24-bit BMP, byte for byte as the Tonvale program for\n"
    "Windows saves it. It converts many files in parallel and never leaves\n"
    "a half-written file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Run by cpack: the time stamps from the changelog (cmake/TonvaleCliCPack.cmake),
# then the folders' modes and the program's last sections (cmake/TonvaleCliStaged.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/TonvaleCliCPack.cmake)
set(CPACK_TONVALE_CHANGELOG ${TONVALE_CHANGELOG})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/TonvaleCliStaged.cmake)
set(CPACK_TONVALE_STRIP ${CMAKE_STRIP})
set(CPACK_TONVALE_PROGRAM ${CMAKE_INSTALL_BINDIR}/tonvale-cli)

# Debian: the name and version in the usual file name, the section, the
# control files 0644 whatever the umask, and the dependencies that
# dpkg-shlibdeps (dpkg-dev) reads from the binary.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
