# The table of programs (programmes.txt, at the top of the sources), read
# once for the whole build. It gives:
#   PROGRAMMES                     the programs' names, in the table's order
#   PROGRAMME_<name>_SORTIE        its output's name
#   PROGRAMME_<name>_OCTETS        the two bytes it sets, as a list
#   PROGRAMME_<name>_FILTRE        the filter its main calls
#   PROGRAMME_<name>_COULEUR_EN, _COULEUR_FR, _PAGE_EN, _PAGE_FR, _PAGE_FR_VERSION   its words
# and, in a build (not in a script, which reads only the table), the
# filters' header and each program's definitions, and construire_programme,
# which makes a program's target of its line.
include_guard(GLOBAL)

cmake_path(SET table_des_programmes NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../../programmes.txt")
file(STRINGS "${table_des_programmes}" lignes_des_programmes REGEX "^[^#]")
set(PROGRAMMES)
set(champs_des_programmes SORTIE OCTETS FILTRE COULEUR_EN COULEUR_FR PAGE_EN PAGE_FR PAGE_FR_VERSION)
foreach(ligne IN LISTS lignes_des_programmes)
    string(STRIP "${ligne}" ligne)
    if(ligne STREQUAL "")
        continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" champs "${ligne}")
    list(LENGTH champs n)
    if(NOT n EQUAL 9)
        message(FATAL_ERROR "programmes.txt: \"${ligne}\" has ${n} fields, not 9")
    endif()
    list(POP_FRONT champs nom)
    if(NOT nom MATCHES "^[a-z][a-z0-9]*$" OR nom IN_LIST PROGRAMMES)
        message(FATAL_ERROR "programmes.txt: \"${nom}\" is not a new name of lower-case letters and digits")
    endif()
    foreach(champ IN LISTS champs_des_programmes)
        list(POP_FRONT champs PROGRAMME_${nom}_${champ})
    endforeach()
    string(REPLACE "," ";" PROGRAMME_${nom}_OCTETS "${PROGRAMME_${nom}_OCTETS}")
    if(NOT PROGRAMME_${nom}_OCTETS MATCHES "^[012];[012]$")
        message(FATAL_ERROR "programmes.txt: ${nom}'s bytes must be two of 0, 1 and 2, as 0,1")
    endif()
    list(GET PROGRAMME_${nom}_OCTETS 0 premier)
    list(GET PROGRAMME_${nom}_OCTETS 1 second)
    if(premier EQUAL second)
        message(FATAL_ERROR "programmes.txt: ${nom} sets byte ${premier} twice")
    endif()
    list(APPEND PROGRAMMES ${nom})
endforeach()
if(NOT PROGRAMMES)
    message(FATAL_ERROR "programmes.txt names no program")
endif()
if(CMAKE_SCRIPT_MODE_FILE)
    return()
endif()
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table_des_programmes}")

# The filters, one line per program, for pipeline.h and filtres.cpp to
# declare and define (FILTRE(name, first byte, second byte)).
set(genere "${PROJECT_BINARY_DIR}/genere")
set(filtres "// Made by the build from programmes.txt: the filter of each program and its two bytes.\n")
foreach(nom IN LISTS PROGRAMMES)
    string(REPLACE ";" ", " octets "${PROGRAMME_${nom}_OCTETS}")
    string(APPEND filtres "FILTRE(${PROGRAMME_${nom}_FILTRE}, ${octets})\n")
endforeach()
file(CONFIGURE OUTPUT "${genere}/filtres_des_programmes.h" CONTENT "${filtres}" @ONLY)

# What each program's main is built with: its name, its output's name, and
# for its usage the two bytes it sets (counted from 1).
foreach(nom IN LISTS PROGRAMMES)
    list(GET PROGRAMME_${nom}_OCTETS 0 premier)
    list(GET PROGRAMME_${nom}_OCTETS 1 second)
    math(EXPR premier "${premier} + 1")
    math(EXPR second "${second} + 1")
    file(CONFIGURE OUTPUT "${genere}/${nom}/programme.cpp" CONTENT
"// Made by the build from ${nom}'s line of programmes.txt.
extern const char nomprogramme[] = \"${nom}\";
extern const char outfilename[] = \"${PROGRAMME_${nom}_SORTIE}\";
extern const char octetsprogramme[] = \"${premier} et ${second}\";
" @ONLY)
endforeach()

# Who the programs are by, as LICENSE says it: for the packages and the
# Windows programs' resource.
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" droit_d_auteur REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+ " "" auteurs "${droit_d_auteur}")

# On Windows each program carries its version as a resource, which the
# file's properties show (Details).
if(WIN32)
    enable_language(RC)
    string(REPLACE "." "," version_en_nombres "${PROJECT_VERSION}.0")
    foreach(nom IN LISTS PROGRAMMES)
        file(CONFIGURE OUTPUT "${genere}/${nom}/version.rc" CONTENT
"// Made by the build from ${nom}'s line of programmes.txt.
1 VERSIONINFO
FILEVERSION ${version_en_nombres}
PRODUCTVERSION ${version_en_nombres}
FILEOS 0x40004
FILETYPE 0x1
BEGIN
    BLOCK \"StringFileInfo\"
    BEGIN
        BLOCK \"040904B0\"
        BEGIN
            VALUE \"CompanyName\", \"${auteurs}\"
            VALUE \"FileDescription\", \"${nom}: ballon.BMP to ${PROGRAMME_${nom}_SORTIE}\"
            VALUE \"FileVersion\", \"${PROJECT_VERSION}\"
            VALUE \"InternalName\", \"${nom}\"
            VALUE \"LegalCopyright\", \"${droit_d_auteur} (MIT)\"
            VALUE \"OriginalFilename\", \"${nom}.exe\"
            VALUE \"ProductName\", \"${PROJECT_NAME}\"
            VALUE \"ProductVersion\", \"${PROJECT_VERSION}\"
        END
    END
    BLOCK \"VarFileInfo\"
    BEGIN
        VALUE \"Translation\", 0x409, 1200
    END
END
" @ONLY)
    endforeach()
endif()

# Makes CIBLE the program NOM: its main and its line of the table, built on
# the steps of BIBLIOTHEQUE. For the release's tarballs (AZURPASS_OCREPASS_STATIC),
# programs that need no C library on the system, so they run on any Linux of
# their processor.
# RUNTIME_PARTAGE keeps the C++ runtime a shared library, for a build
# that uses it more than the programs do.
function(construire_programme CIBLE NOM BIBLIOTHEQUE)
    cmake_parse_arguments(PARSE_ARGV 3 option "RUNTIME_PARTAGE" "" "")
    add_executable(${CIBLE} "${PROJECT_SOURCE_DIR}/${NOM}/main.cpp" "${genere}/${NOM}/programme.cpp")
    target_link_libraries(${CIBLE} PRIVATE ${BIBLIOTHEQUE})
    if(WIN32)
        target_sources(${CIBLE} PRIVATE "${genere}/${NOM}/version.rc")
    endif()
    if(option_RUNTIME_PARTAGE AND NOT AZURPASS_OCREPASS_STATIC)
        return()
    endif()
    lier_comme_les_programmes(${CIBLE})
endfunction()

# Links CIBLE as the programs are: statically for the release's tarballs;
# otherwise, where the build is the project's own (AZURPASS_OCREPASS_RUNTIME),
# with the C++ runtime inside, so that a small picture's run does not wait
# for the loader to find, map and bind libstdc++ and libgcc_s before main.
# A distribution's build keeps its own linking.
function(lier_comme_les_programmes CIBLE)
    if(AZURPASS_OCREPASS_STATIC)
        target_link_options(${CIBLE} PRIVATE -static)
    elseif(AZURPASS_OCREPASS_RUNTIME AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT EMSCRIPTEN)
        target_link_options(${CIBLE} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endfunction()
