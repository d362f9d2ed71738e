# SPDX-License-Identifier: Apache-2.0
# Where the installed binaries go and how each finds the others: through $ORIGIN, so that an
# install moved with --prefix or DESTDIR still finds itself, and Debian's android libraries through
# their own directory, in the run path of the binary that links them (the library, for liblog).
# The host stand-in is private to the library, in a directory of its own that only libvestro.so's
# run path names. A program installed where the library is in a directory that the toolchain and
# the loader search by themselves (/usr/lib/<triplet>, for /usr) carries no run path.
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
        set(rpath "")
    elseif(kind STREQUAL "program")
        set(output RUNTIME_OUTPUT_DIRECTORY ${VESTRO_BUILD_BINDIR})
        set(rpath "$ORIGIN/${VESTRO_BIN_TO_LIB}")
    else()
        message(FATAL_ERROR "vestro_installed_binary: unknown kind ${kind}")
    endif()
    set_target_properties(${target} PROPERTIES ${output} BUILD_WITH_INSTALL_RPATH ON)
    set_property(TARGET ${target} PROPERTY INSTALL_RPATH ${rpath})
endfunction()

# The directories that the toolchain links from by itself, which the loader searches too.
set(VESTRO_SEARCHED_LIBDIRS "")
foreach(dir IN LISTS CMAKE_C_IMPLICIT_LINK_DIRECTORIES CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    cmake_path(NORMAL_PATH dir)
    string(REGEX REPLACE "(.)/$" "\\1" dir "${dir}")
    list(APPEND VESTRO_SEARCHED_LIBDIRS "${dir}")
endforeach()

# vestro_install_fixup(COMPONENT CODE): install code that runs with vestro_libdir_searched true
# where the library directory, under the prefix the install is given, is one of those.
function(vestro_install_fixup component code)
    install(
        CODE "set(vestro_libdir [[${CMAKE_INSTALL_LIBDIR}]])
            set(vestro_searched_libdirs [[${VESTRO_SEARCHED_LIBDIRS}]])"
        CODE [[
            cmake_path(ABSOLUTE_PATH vestro_libdir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE)
            string(REGEX REPLACE "(.)/$" "\\1" vestro_libdir "${vestro_libdir}")
            list(FIND vestro_searched_libdirs "${vestro_libdir}" vestro_libdir_searched)
            if(vestro_libdir_searched GREATER -1)
                set(vestro_libdir_searched TRUE)
            else()
                set(vestro_libdir_searched FALSE)
            endif()]]
        CODE "${code}"
        COMPONENT ${component})
endfunction()

# vestro_install_program(TARGET COMPONENT): installs the program into the binary directory, without
# its run path where the library directory is a searched one.
function(vestro_install_program target component)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
    vestro_install_fixup(${component} "
        set(program [[${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>]])
        cmake_path(ABSOLUTE_PATH program BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\")
        if(vestro_libdir_searched)
            message(STATUS \"Run path removed: \$ENV{DESTDIR}\${program}\")
            file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${program}\")
        endif()")
endfunction()
