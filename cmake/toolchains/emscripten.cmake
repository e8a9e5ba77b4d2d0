# Emscripten's own toolchain file, from the user's Emscripten: an emsdk
# set-up (EMSDK, as emsdk_env sets it), one whose em-config is on PATH (a
# release of Emscripten unpacked anywhere, or another system's package), or
# Debian's, the default. emcmake passes Emscripten's file itself and needs
# none of this.
if(DEFINED ENV{EMSDK} AND EXISTS "$ENV{EMSDK}/upstream/emscripten/cmake/Modules/Platform/Emscripten.cmake")
    set(racine_emscripten "$ENV{EMSDK}/upstream/emscripten")
else()
    find_program(EM_CONFIG em-config)
    if(EM_CONFIG)
        execute_process(COMMAND "${EM_CONFIG}" EMSCRIPTEN_ROOT OUTPUT_VARIABLE racine_emscripten
            OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE statut ERROR_QUIET)
        if(NOT statut EQUAL 0)
            set(racine_emscripten "")
        endif()
    endif()
    if(NOT EXISTS "${racine_emscripten}/cmake/Modules/Platform/Emscripten.cmake")
        set(racine_emscripten /usr/share/emscripten)
    endif()
endif()
if(NOT EXISTS "${racine_emscripten}/cmake/Modules/Platform/Emscripten.cmake")
    message(FATAL_ERROR "Emscripten is not installed: on Debian and Ubuntu, sudo apt-get install emscripten; \
or set up emsdk (source emsdk_env.sh) and run this again")
endif()
include("${racine_emscripten}/cmake/Modules/Platform/Emscripten.cmake")
