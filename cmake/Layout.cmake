# SPDX-License-Identifier: Apache-2.0
# Where the installed binaries go and how each finds the others: through $ORIGIN, so that an
# install moved with --prefix or DESTDIR still finds itself, and Debian's android libraries through
# their own directory. The host stand-in is private to the library, in a directory of its own that
# only libvestro.so's run path names.
#
# The build tree lays these binaries out as the install does (bin/, lib/, lib/vestro/ under the
# build directory) and links them with their installed run paths. Otherwise CMake would link them
# with a build-tree run path padded with an empty element, to leave room for the installed one, and
# the loader takes an empty element for the working directory.
set(VESTRO_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/vestro)
file(RELATIVE_PATH VESTRO_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(VESTRO_BUILD_BINDIR ${PROJECT_BINARY_DIR}/bin)
cmake_path(ABSOLUTE_PATH VESTRO_BIN_TO_LIB BASE_DIRECTORY ${VESTRO_BUILD_BINDIR} NORMALIZE
    OUTPUT_VARIABLE VESTRO_BUILD_LIBDIR)

# vestro_installed_binary(TARGET KIND): KIND is library (libvestro.so), private (the host
# stand-in) or program (the tool).
function(vestro_installed_binary target kind)
    if(kind STREQUAL "library")
        set(output LIBRARY_OUTPUT_DIRECTORY ${VESTRO_BUILD_LIBDIR})
        set(rpath "$ORIGIN/vestro" ${ANDROID_HOST_LIBDIR})
    elseif(kind STREQUAL "private")
        set(output LIBRARY_OUTPUT_DIRECTORY ${VESTRO_BUILD_LIBDIR}/vestro)
        set(rpath ${ANDROID_HOST_LIBDIR})
    elseif(kind STREQUAL "program")
        set(output RUNTIME_OUTPUT_DIRECTORY ${VESTRO_BUILD_BINDIR})
        set(rpath "$ORIGIN/${VESTRO_BIN_TO_LIB}" ${ANDROID_HOST_LIBDIR})
    else()
        message(FATAL_ERROR "vestro_installed_binary: unknown kind ${kind}")
    endif()
    set_target_properties(${target} PROPERTIES ${output} BUILD_WITH_INSTALL_RPATH ON)
    set_property(TARGET ${target} PROPERTY INSTALL_RPATH ${rpath})
endfunction()
