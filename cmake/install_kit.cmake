# The kit that `cmake --install build --prefix DIR` makes for other people's
# programs (docs/library.md, "Building your own program"):
#
#   include/xmsarray/            the public headers, one flat folder; dos/ the
#                                stand-in that the DOS build's headers need
#   lib/xmsarray/host/           the host archives: xms, console, host_platform
#   lib/xmsarray/dos/            the DOS archives: dos_xms, dos_console,
#                                dos_platform (startup, runtime) and dos_exe.ld
#   lib/cmake/XmsArray/          the package: imported targets XmsArray::...,
#                                add_dos_program
#   share/doc/xmsarray/          the README, the documents (docs/) and the
#                                examples, as in this tree
#   bin/dosbox-run               the DOS harness, with share/xmsarray/dosbox-run/
#
# Internal headers (the layer's state, the DOS platform's own, the text-mode
# and word-splitting helpers) are not installed.
include(CMakePackageConfigHelpers)

set(XMS_PUBLIC_HEADERS
  xms/xms.h
  xms/xms_array.h
  xms/xms_platform.h
  console/console_in.h
  console/console_out.h
  console/console_platform.h
  console/number_format.h
  runtime/dos_runtime.h
  runtime/tick_source.h
  platform/host/standin_driver.h
  platform/host/host_platform.h
)
list(TRANSFORM XMS_PUBLIC_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/)
install(FILES ${XMS_PUBLIC_HEADERS} DESTINATION ${XMS_INSTALL_INCLUDEDIR})

install(TARGETS xms console host_platform xmsarray_host EXPORT XmsArrayTargets
  ARCHIVE DESTINATION ${XMS_INSTALL_HOST_LIBDIR})
if(XMS_DOS)
  install(TARGETS dos_xms dos_console dos_platform dos_options EXPORT XmsArrayTargets
    ARCHIVE DESTINATION ${XMS_INSTALL_DOS_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/platform/dos/dos_exe.ld
    DESTINATION ${XMS_INSTALL_DOS_LIBDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/dos/include/
    DESTINATION ${XMS_INSTALL_INCLUDEDIR}/dos)
endif()

install(EXPORT XmsArrayTargets NAMESPACE XmsArray:: DESTINATION ${XMS_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/XmsArrayConfig.cmake.in
  ${PROJECT_BINARY_DIR}/XmsArrayConfig.cmake
  INSTALL_DESTINATION ${XMS_INSTALL_CMAKEDIR}
  PATH_VARS XMS_INSTALL_DOS_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/XmsArrayConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/XmsArrayConfig.cmake
  ${PROJECT_BINARY_DIR}/XmsArrayConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/platform/dos/add_dos_program.cmake
  DESTINATION ${XMS_INSTALL_CMAKEDIR})

# The documents as they lie here, so that their links between each other and
# to the examples resolve in the kit as well.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The DOS harness a program is run with under DOSBox and DOSBox-X:
# bin/dosbox-run, and beside the kit's other shared files what it needs
# (DBERR.EXE, DOSBox-X's session script and its npm pin: `npm ci` there
# installs DOSBox-X).
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/dosbox-run DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/tools/dosbox-x-session.js
  ${PROJECT_SOURCE_DIR}/tools/package.json ${PROJECT_SOURCE_DIR}/tools/package-lock.json
  DESTINATION ${XMS_INSTALL_HARNESSDIR})
if(XMS_DOS)
  install(FILES ${CMAKE_BINARY_DIR}/dos/DBERR.EXE DESTINATION ${XMS_INSTALL_HARNESSDIR})
endif()
