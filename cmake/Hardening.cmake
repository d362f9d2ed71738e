# SPDX-License-Identifier: Apache-2.0
# Warnings, and the hardening that Debian builds its packages with, as one interface target that
# every target of the project links (vestro_harden_targets, called once the targets exist). Warnings
# are errors only where CMAKE_COMPILE_WARNING_AS_ERROR is set, as the project's presets and CI set
# it: a user's compiler, flags or build type must not turn a harmless new warning into a failed
# build.
add_library(vestro_hardening INTERFACE)
target_compile_options(vestro_hardening INTERFACE -Wall -Wextra
    -fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    target_compile_options(vestro_hardening INTERFACE -fcf-protection)
endif()
# Fortification needs the optimiser, and sanitizers bring checks of their own.
if(NOT VESTRO_SANITIZE)
    target_compile_definitions(vestro_hardening INTERFACE
        $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
target_link_options(vestro_hardening INTERFACE -Wl,-z,relro -Wl,-z,now -Wl,--as-needed)
if(VESTRO_SANITIZE)
    target_compile_options(vestro_hardening INTERFACE
        -fsanitize=${VESTRO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(vestro_hardening INTERFACE -fsanitize=${VESTRO_SANITIZE})
endif()
include(CheckPIESupported)
check_pie_supported()

# Links the hardening into every target that compiles or links code, in this directory and below:
# one place, so that no new target can go without it. The project's own targets only: a caller that
# builds the library in its tree keeps its own flags for its own targets.
function(vestro_harden_targets directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            target_link_libraries(${target} PRIVATE vestro_hardening)
            set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        vestro_harden_targets(${subdirectory})
    endforeach()
endfunction()
