# Debian's builds of the platform's liblog and libbase: no pkg-config or CMake files, and outside
# the loader's path, so they are imported here by hand and found at run time through the RPATH.
set(ANDROID_HOST_LIBDIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android"
    CACHE PATH "Directory of Debian's android-* libraries")
set(ANDROID_HOST_INCLUDEDIR "/usr/include/android"
    CACHE PATH "Directory of Debian's android-* headers")

foreach(lib log base)
    find_library(ANDROID_LIB_${lib} NAMES ${lib} PATHS ${ANDROID_HOST_LIBDIR} NO_DEFAULT_PATH
        REQUIRED)
    add_library(android::${lib} SHARED IMPORTED)
    set_target_properties(android::${lib} PROPERTIES
        IMPORTED_LOCATION ${ANDROID_LIB_${lib}}
        INTERFACE_INCLUDE_DIRECTORIES ${ANDROID_HOST_INCLUDEDIR})
endforeach()

# libbase's header-only part (its descriptor holder), for code that links nothing but the platform.
add_library(android::base_headers INTERFACE IMPORTED)
set_target_properties(android::base_headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${ANDROID_HOST_INCLUDEDIR})

list(APPEND CMAKE_BUILD_RPATH ${ANDROID_HOST_LIBDIR})
list(APPEND CMAKE_INSTALL_RPATH ${ANDROID_HOST_LIBDIR})
