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

# Each flag only where this compiler and linker take it: Apple's linker, say,
# has no -z, and some compilers lack stack clash protection.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
function(durcir_si_possible GENRE)
    foreach(drapeau IN LISTS ARGN)
        string(MAKE_C_IDENTIFIER "durcir${drapeau}" pris)
        if(GENRE STREQUAL "compilation")
            check_cxx_compiler_flag("${drapeau}" ${pris})
        else()
            check_linker_flag(CXX "${drapeau}" ${pris})
        endif()
        if(${pris} AND GENRE STREQUAL "compilation")
            add_compile_options("${drapeau}")
        elseif(${pris})
            add_link_options("${drapeau}")
        endif()
    endforeach()
endfunction()

if(WIN32)
    durcir_si_possible(edition -Wl,--dynamicbase -Wl,--nxcompat -Wl,--high-entropy-va)
    return()
endif()

durcir_si_possible(compilation -fstack-protector-strong -fstack-clash-protection)
# Only optimised code can be checked; a redefinition would be warned about.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
    durcir_si_possible(compilation -fcf-protection)
endif()
durcir_si_possible(edition -Wl,-z,relro -Wl,-z,now)
if(NOT AZURPASS_OCREPASS_STATIC)
    include(CheckPIESupported)
    check_pie_supported()
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
