# tonvale-cli for Linux: what `cmake --install` puts under the prefix, and
# the Debian package that CPack makes of exactly that (`cpack` in the build
# tree writes tonvale-cli_VERSION_ARCH.deb). Native builds only; the Windows
# programs ship as the release zip.
#
#   PREFIX/bin/tonvale-cli                      the batch tool, stripped in the package
#   PREFIX/share/man/man1/tonvale-cli.1         its manual page (docs/tonvale-cli.1)
#   PREFIX/share/doc/tonvale-cli/copyright      the licence, where Debian keeps it
#
# Nothing else of the project has install rules: the test programs, the
# benchmarks and the static libraries stay in the build tree.
include(GNUInstallDirs)

set(TONVALE_CLI_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tonvale-cli)
install(TARGETS tonvale-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/tonvale-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${TONVALE_CLI_DOC_DIR} RENAME copyright)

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

# Debian: the name and version in the usual file name, the section, and the
# dependencies that dpkg-shlibdeps (dpkg-dev) reads from the binary.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
