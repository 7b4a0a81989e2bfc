# `cpack -G DEB` in the build folder: one Debian package of what `cmake --install` puts in place,
# under /usr (the library, its headers, CMake package and rerez.pc, the tool with its data, man page
# and completion), depending on the Debian libraries the library and the tool load, as dpkg-shlibdeps
# finds them in the built files.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rerez)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "rerez maintainers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# a shlibs file, so that a package built against librerez.so.0 depends on this version or a later one
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_PACKAGE_DESCRIPTION "The library does the numeric work of lip-sync audio analysis, spring-bone \
secondary motion and mesh data conversion for a game engine, in an SSE2 and an AVX2 build chosen by a \
processor check. The rerez tool analyses sound files and live input into lip-sync timelines and mouth \
cues, and runs spring-bone scenes and rigs from model files.")
include(CPack)
