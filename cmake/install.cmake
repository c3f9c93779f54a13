# What `cmake --install` puts under the prefix, laid out as a Debian user
# expects of a library (GNUInstallDirs):
#
#   lib/libanpr.so.0.1.0, libanpr.so.0 (the soname), libanpr.so
#   include/anpr.h, anpr_memory.h, anpr_dib.h
#   lib/pkgconfig/anpr.pc                 pkg-config --cflags --libs anpr
#   lib/cmake/anpr/anprConfig.cmake ...   find_package(anpr) -> anpr::anpr
#   bin/anpr-read, bin/anpr-eval          when the tools are built
#
# Included at the end of the top CMakeLists.txt, once every target exists.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ANPR_PUBLIC_HEADERS
  ${PROJECT_SOURCE_DIR}/include/anpr.h
  ${PROJECT_SOURCE_DIR}/include/anpr_memory.h
  ${PROJECT_SOURCE_DIR}/include/anpr_dib.h)
set(ANPR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/anpr)

# The library's include directory is a source-tree path, which an exported
# target must not carry; clients of the installed package get the prefix's
# include directory instead (INCLUDES DESTINATION below).
set_property(TARGET anpr PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)

install(TARGETS anpr EXPORT anpr-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${ANPR_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT anpr-targets NAMESPACE anpr:: DESTINATION ${ANPR_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/anprConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/anprConfig.cmake ${PROJECT_BINARY_DIR}/anprConfigVersion.cmake
  DESTINATION ${ANPR_CMAKE_DIR})

# The pkg-config file names absolute directories, so it is written when the
# files are installed: `cmake --install --prefix DIR` may choose another
# prefix than the one the build was configured with.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(_anpr_pc_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(_anpr_pc_${dir} "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
install(CODE "
  set(ANPR_PC_LIBDIR \"${_anpr_pc_LIBDIR}\")
  set(ANPR_PC_INCLUDEDIR \"${_anpr_pc_INCLUDEDIR}\")
  set(ANPR_PC_VERSION \"${PROJECT_VERSION}\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/anpr.pc.in\" \"${PROJECT_BINARY_DIR}/pkgconfig/anpr.pc\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/pkgconfig/anpr.pc\" DESTINATION \"\${ANPR_PC_LIBDIR}/pkgconfig\")
")

# The tools.  anpr-read loads the shared library; its run path finds the
# library of its own prefix, wherever that prefix is.
if(TARGET anpr-read)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set_property(TARGET anpr-read PROPERTY INSTALL_RPATH "${CMAKE_INSTALL_LIBDIR}")
  else()
    set_property(TARGET anpr-read PROPERTY INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
  install(TARGETS anpr-read RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET anpr-eval)
  install(TARGETS anpr-eval RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Installs into a scratch prefix and builds the README's client against it,
# once with pkg-config and once with find_package.  Not in a sanitizer build:
# a client built without the sanitizer cannot load a library built with it.
if(ANPR_BUILD_TESTS AND NOT ANPR_SANITIZE AND NOT ANPR_BUILD_FUZZ)
  add_test(NAME install_and_build_client
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check_install.sh
      ${PROJECT_BINARY_DIR} ${PROJECT_BINARY_DIR}/install-test ${CMAKE_INSTALL_LIBDIR}
      ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER})
  set_tests_properties(install_and_build_client PROPERTIES TIMEOUT 600)
endif()
