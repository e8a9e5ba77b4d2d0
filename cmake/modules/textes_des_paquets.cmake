# What the packages say of themselves, from the project's own files: the
# synopsis and home page in project(), the long text in
# packaging/description, the changelog in packaging/changelog (in the form
# Debian's tools read, since the .deb carries it as it stands), the licence
# in LICENSE. The distributions' files (debian/, packaging/recette-rpm) say
# it again in their own forms; the build never reads them, a test checks
# that they agree (tests/paquets_d_accord.cmake, which includes this file).

# The newest entry's version and maintainer in CHANGELOG, a file in Debian's
# form, into VERSION and MAINTENEUR.
function(lire_le_journal CHANGELOG VERSION MAINTENEUR)
    file(READ "${CHANGELOG}" journal)
    if(NOT journal MATCHES "^[^ \n]+ \\(([^)]+)\\)[^\n]*\n.*\n -- ([^\n]+>)  ")
        message(FATAL_ERROR "${CHANGELOG} starts with no entry in Debian's form")
    endif()
    set(${VERSION} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set(${MAINTENEUR} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

# The upstream version of a Debian version: without its epoch (1:), its
# packaging revision (-1), binNMU (+b1) or backport suffix (~bpo12+1).
function(version_amont VERSION_DEBIAN VARIABLE)
    string(REGEX REPLACE "^[0-9]+:" "" version "${VERSION_DEBIAN}")
    string(REGEX REPLACE "[-+~].*$" "" version "${version}")
    set(${VARIABLE} "${version}" PARENT_SCOPE)
endfunction()

# CHANGELOG (Debian's form) in the form of an RPM recipe's %changelog, each
# entry's version with the package's release RELEASE, into VARIABLE.
function(journal_rpm CHANGELOG RELEASE VARIABLE)
    file(STRINGS "${CHANGELOG}" lignes)
    set(rpm "")
    set(corps "")
    foreach(ligne IN LISTS lignes)
        if(ligne MATCHES "^[^ ]+ \\(([^)]+)\\)")
            set(version "${CMAKE_MATCH_1}")
        elseif(ligne MATCHES "^  \\* (.*)")
            string(APPEND corps "- ${CMAKE_MATCH_1}\n")
        elseif(ligne MATCHES "^    (.*)")
            string(APPEND corps "  ${CMAKE_MATCH_1}\n")
        elseif(ligne MATCHES "^ -- (.+>)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
            string(APPEND rpm "* ${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5} ${CMAKE_MATCH_1}"
                " - ${version}-${RELEASE}\n${corps}\n")
            set(corps "")
        endif()
    endforeach()
    string(STRIP "${rpm}" rpm)
    set(${VARIABLE} "${rpm}\n" PARENT_SCOPE)
endfunction()

# LICENSE in the form of Debian's machine-readable copyright file, into VARIABLE.
function(copyright_debian LICENSE NOM VARIABLE)
    file(READ "${LICENSE}" licence)
    if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
        message(FATAL_ERROR "${LICENSE} is not the MIT licence with one copyright line")
    endif()
    set(titulaires "${CMAKE_MATCH_1}")
    string(STRIP "${CMAKE_MATCH_2}" texte)
    string(REGEX REPLACE "\n\n" "\n.\n" texte "${texte}")
    string(REGEX REPLACE "\n" "\n " texte "${texte}")
    set(${VARIABLE} "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${NOM}

Files: *
Copyright: ${titulaires}
License: Expat
 ${texte}
" PARENT_SCOPE)
endfunction()

# The notices of an archive whose programs hold the code of others, into
# SORTIE with NEWLINE_STYLE's line ends: packaging/avis/ENTETE (what they
# hold, from where, under which licence; the project's variables in place),
# then each licence text named after it, a file of packaging/avis/ or MIT
# (LICENSE's text, the same licence), each under a rule.
function(ecrire_les_avis SORTIE NEWLINE_STYLE ENTETE)
    set(avis_ "${PROJECT_SOURCE_DIR}/packaging/avis")
    file(READ "${avis_}/${ENTETE}" avis)
    string(CONFIGURE "${avis}" avis @ONLY)
    foreach(texte IN LISTS ARGN)
        if(texte STREQUAL "MIT")
            file(READ "${PROJECT_SOURCE_DIR}/LICENSE" licence)
            string(REGEX REPLACE "\nCopyright [^\n]*\n\n" "\n" contenu "${licence}")
        else()
            file(READ "${avis_}/${texte}" contenu)
        endif()
        string(APPEND avis "\n------------------------------------------------------------------------\n\n${contenu}")
    endforeach()
    file(GENERATE OUTPUT "${SORTIE}" CONTENT "${avis}" NEWLINE_STYLE ${NEWLINE_STYLE})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${avis_}/${ENTETE}")
endfunction()

# What the READMEs say of the programs, made from the table of programs
# (PROGRAMMES, PROGRAMME_<name>_SORTIE and _COULEUR_EN), each program's name
# followed by SUFFIXE (".exe" on Windows): NOMS_DES_PROGRAMMES, their names
# ("NAME, NAME and NAME"), SOULIGNEMENT_DES_NOMS, as many "=" to underline
# them as a title, and LISTE_DES_PROGRAMMES, a line each in aligned columns
# ("  NAME   ballon.BMP -> OUTPUT    COLOUR to white").
function(textes_des_programmes SUFFIXE)
    set(largeur_des_noms 0)
    set(largeur_des_sorties 0)
    set(noms "")
    foreach(nom IN LISTS PROGRAMMES)
        string(LENGTH "${nom}${SUFFIXE}" n)
        string(LENGTH "${PROGRAMME_${nom}_SORTIE}" s)
        if(n GREATER largeur_des_noms)
            set(largeur_des_noms ${n})
        endif()
        if(s GREATER largeur_des_sorties)
            set(largeur_des_sorties ${s})
        endif()
        list(APPEND noms "${nom}")
    endforeach()
    set(liste "")
    foreach(nom IN LISTS PROGRAMMES)
        string(LENGTH "${nom}${SUFFIXE}" n)
        string(LENGTH "${PROGRAMME_${nom}_SORTIE}" s)
        math(EXPR apres_le_nom "${largeur_des_noms} + 3 - ${n}")
        math(EXPR apres_la_sortie "${largeur_des_sorties} + 3 - ${s}")
        string(REPEAT " " ${apres_le_nom} a)
        string(REPEAT " " ${apres_la_sortie} b)
        string(APPEND liste "  ${nom}${SUFFIXE}${a}ballon.BMP -> ${PROGRAMME_${nom}_SORTIE}${b}"
            "${PROGRAMME_${nom}_COULEUR_EN} to white\n")
    endforeach()
    list(POP_BACK noms dernier)
    string(JOIN ", " noms ${noms})
    if(noms)
        set(noms "${noms} and ${dernier}")
    else()
        set(noms "${dernier}")
    endif()
    set(NOMS_DES_PROGRAMMES "${noms}" PARENT_SCOPE)
    string(LENGTH "${noms}" longueur)
    string(REPEAT "=" ${longueur} soulignement)
    set(SOULIGNEMENT_DES_NOMS "${soulignement}" PARENT_SCOPE)
    set(LISTE_DES_PROGRAMMES "${liste}" PARENT_SCOPE)
endfunction()
