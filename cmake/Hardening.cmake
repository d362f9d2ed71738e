# Warnings, and the hardening that Debian builds its packages with. Warnings are errors only where
# CMAKE_COMPILE_WARNING_AS_ERROR is set, as the project's presets and CI set it: a user's compiler,
# flags or build type must not turn a harmless new warning into a failed build.
add_compile_options(-Wall -Wextra
    -fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    add_compile_options(-fcf-protection)
endif()
# Fortification needs the optimiser, and sanitizers bring checks of their own.
if(NOT VESTRO_SANITIZE)
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,--as-needed)

if(VESTRO_SANITIZE)
    add_compile_options(-fsanitize=${VESTRO_SANITIZE} -fno-omit-frame-pointer
        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${VESTRO_SANITIZE})
endif()
