# The version header: the project's version as macros, in the build tree's include folder, which
# every target sees before the source tree's (rerez.h includes it).
configure_file(${PROJECT_SOURCE_DIR}/cmake/rerez_version.h.in ${PROJECT_BINARY_DIR}/include/rerez/rerez_version.h @ONLY)
include_directories(BEFORE ${PROJECT_BINARY_DIR}/include)
