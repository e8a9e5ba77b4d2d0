# The hardening Debian's dpkg-buildflags and Fedora's redhat-rpm-config give
# every package, set here for every build of the programs, so that a release
# made by ./release.sh has it too: a strong stack protector, checked libc
# calls (_FORTIFY_SOURCE, where the code is optimised), stack clash
# protection, control-flow protection on x86-64, position-independent
# programs and a read-only relocation table bound at start (-z relro -z
# now). A static program cannot be position-independent here: it keeps the
# rest. On Windows, MinGW's linker gives what Windows checks: ASLR (dynamic
# base, high entropy) and DEP (NX). A distribution that builds the programs
# with its own flags turns this off (debian/rules, the RPM recipe), and so does
# the sanitizers' build, whose own instrumentation this would get in the way of.
set(durcir_par_defaut ON)
if(EMSCRIPTEN OR AZURPASS_OCREPASS_SANITIZE)
    set(durcir_par_defaut OFF)
endif()
option(AZURPASS_OCREPASS_HARDENING "Build with the hardening flags distributions use" ${durcir_par_defaut})
if(NOT AZURPASS_OCREPASS_HARDENING OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()

if(WIN32)
    add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
    return()
endif()

add_compile_options(-fstack-protector-strong -fstack-clash-protection
    # Only optimised code can be checked; a redefinition would be warned about.
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
    add_compile_options(-fcf-protection)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)
if(NOT AZURPASS_OCREPASS_STATIC)
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
