# SPDX-License-Identifier: Apache-2.0
# What a caller finds after cmake --install: a pkg-config file and a CMake package, both
# relocatable, so that an install moved with --prefix or DESTDIR still points at itself. Where the
# library directory is one the toolchain searches by itself (/usr/lib/<triplet>, for /usr), the
# pkg-config file names the prefix as it is, so that pkg-config leaves out the -I and -L of the
# system's own directories.
include(CMakePackageConfigHelpers)

set(VESTRO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vestro)
install(EXPORT vestroTargets NAMESPACE vestro:: DESTINATION ${VESTRO_CMAKE_DIR}
    COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vestroConfig.cmake.in
    ${PROJECT_BINARY_DIR}/vestroConfig.cmake INSTALL_DESTINATION ${VESTRO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vestroConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vestroConfig.cmake ${PROJECT_BINARY_DIR}/vestroConfigVersion.cmake
    DESTINATION ${VESTRO_CMAKE_DIR} COMPONENT development)

set(VESTRO_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH VESTRO_PKGCONFIG_TO_PREFIX
    ${CMAKE_INSTALL_PREFIX}/${VESTRO_PKGCONFIG_DIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VESTRO_PKGCONFIG_TO_PREFIX ${VESTRO_PKGCONFIG_TO_PREFIX})
# Directories given as absolute paths stay absolute.
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
        set(VESTRO_PC_${dir} ${CMAKE_INSTALL_${dir}})
    else()
        set(VESTRO_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/vestro.pc.in ${PROJECT_BINARY_DIR}/vestro.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vestro.pc DESTINATION ${VESTRO_PKGCONFIG_DIR}
    COMPONENT development)
vestro_install_fixup(development "
    set(pc [[${VESTRO_PKGCONFIG_DIR}/vestro.pc]])
    cmake_path(ABSOLUTE_PATH pc BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\")
    if(vestro_libdir_searched)
        file(READ \"\$ENV{DESTDIR}\${pc}\" content)
        string(REGEX REPLACE \"(^|\\n)prefix=[^\\n]*\" \"\\\\1prefix=\${CMAKE_INSTALL_PREFIX}\" content \"\${content}\")
        file(WRITE \"\$ENV{DESTDIR}\${pc}\" \"\${content}\")
    endif()")

# The licence, with the documentation.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
