# What `cmake --install` puts where: the library with its SONAME, the headers, the CMake package and
# rerez.pc; the rerez tool with its data, man page and bash completion. Nothing installed holds an
# absolute path: the tool finds the library through its run path and its data relative to itself,
# the package and rerez.pc find the rest relative to themselves, so an installed tree moves whole.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# ---- the library and its package ------------------------------------------------------------------

set_target_properties(rerez PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
# a host that links rerez::rerez gets the headers and what the loader header calls (dlopen)
target_include_directories(rerez INTERFACE $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>)
target_link_libraries(rerez INTERFACE ${CMAKE_DL_LIBS})

install(TARGETS rerez EXPORT rerezTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/rerez/rerez.h include/rerez/rerez_entries.h include/rerez/rerez_loader.h
              ${PROJECT_BINARY_DIR}/include/rerez/rerez_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rerez)
install(EXPORT rerezTargets NAMESPACE rerez:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/rerez)
configure_package_config_file(cmake/rerezConfig.cmake.in ${PROJECT_BINARY_DIR}/rerezConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/rerez)
# the SONAME changes with the major version, and so does what a host may ask for
write_basic_package_version_file(${PROJECT_BINARY_DIR}/rerezConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/rerezConfig.cmake ${PROJECT_BINARY_DIR}/rerezConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/rerez)

file(RELATIVE_PATH REREZ_PC_PREFIX_FROM_PC_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" REREZ_PC_PREFIX_FROM_PC_DIR "${REREZ_PC_PREFIX_FROM_PC_DIR}")
list(TRANSFORM CMAKE_DL_LIBS PREPEND "-l" OUTPUT_VARIABLE REREZ_PC_DL)
configure_file(cmake/rerez.pc.in ${PROJECT_BINARY_DIR}/rerez.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/rerez.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# ---- the tool -----------------------------------------------------------------------------------

if(TARGET rerez_cli)
  # The library: lib beside bin once installed (also the run path, $ORIGIN/../lib), else the build
  # tree's. The data: share/rerez beside bin, which the build tree mirrors.
  file(RELATIVE_PATH REREZ_LIB_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  file(RELATIVE_PATH REREZ_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/rerez)
  set_target_properties(rerez_cli PROPERTIES BUILD_RPATH $<TARGET_FILE_DIR:rerez>
                                             INSTALL_RPATH "$ORIGIN/${REREZ_LIB_FROM_BIN}")
  add_dependencies(rerez_cli rerez)
  target_compile_definitions(rerez_tool PRIVATE REREZ_TOOL_DATA_FROM_BIN="${REREZ_DATA_FROM_BIN}"
                                                REREZ_TOOL_LIB_FROM_BIN="${REREZ_LIB_FROM_BIN}")
  install(TARGETS rerez_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  file(GLOB REREZ_TOOL_DATA CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/rerez/data/*)
  install(FILES ${REREZ_TOOL_DATA} DESTINATION ${CMAKE_INSTALL_DATADIR}/rerez)
  set(data_in_build $<TARGET_FILE_DIR:rerez_cli>/${REREZ_DATA_FROM_BIN})
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/tool_data.stamp
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${data_in_build}
                     COMMAND ${CMAKE_COMMAND} -E copy ${REREZ_TOOL_DATA} ${data_in_build}
                     COMMAND ${CMAKE_COMMAND} -E touch ${PROJECT_BINARY_DIR}/tool_data.stamp
                     DEPENDS ${REREZ_TOOL_DATA} COMMENT "Copying the tool's data beside it")
  add_custom_target(rerez_tool_data ALL DEPENDS ${PROJECT_BINARY_DIR}/tool_data.stamp)
  add_dependencies(rerez_cli rerez_tool_data)

  # bash completion: where bash-completion looks under a prefix (XDG_DATA_DIRS)
  install(FILES tools/rerez/shell/rerez.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME rerez)

  # the man page, from the tool's own --help-all and --version
  find_program(REREZ_HELP2MAN help2man)
  if(REREZ_HELP2MAN)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/rerez.1
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                       COMMAND ${REREZ_HELP2MAN} --no-info --help-option=--help-all --version-option=--version
                               "--name=lip-sync analysis and spring bones through the rerez library"
                               --output=${PROJECT_BINARY_DIR}/man/rerez.1 $<TARGET_FILE:rerez_cli>
                       DEPENDS rerez_cli COMMENT "Writing the man page of rerez")
    add_custom_target(rerez_man_page ALL DEPENDS ${PROJECT_BINARY_DIR}/man/rerez.1)
    install(FILES ${PROJECT_BINARY_DIR}/man/rerez.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(WARNING "help2man was not found: the rerez tool is installed without its man page")
  endif()
endif()
