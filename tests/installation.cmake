# Installs the build tree into a staging folder, checks that the programs,
# their gzipped manual pages and the copyright and changelog are where a user
# looks for them, and renders each page with warnings on where groff is present.
file(REMOVE_RECURSE "${SCENE}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${CONSTRUCTION}" --prefix "${SCENE}" --config "${CONFIGURATION}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

foreach(programme IN ITEMS azurpass ocrepass)
    set(binaire "${SCENE}/${BINDIR}/${programme}${SUFFIXE}")
    set(page "${SCENE}/${MANDIR}/man1/${programme}.1.gz")
    foreach(fichier IN ITEMS "${binaire}" "${page}")
        if(NOT EXISTS "${fichier}")
            message(FATAL_ERROR "not installed: ${fichier}")
        endif()
    endforeach()
    # Run where there is no ballon.BMP: it must start and say so.
    file(MAKE_DIRECTORY "${SCENE}/vide")
    execute_process(COMMAND "${binaire}" WORKING_DIRECTORY "${SCENE}/vide"
        OUTPUT_VARIABLE console RESULT_VARIABLE statut)
    if(NOT statut EQUAL 1 OR NOT console STREQUAL "erreurAppuyer sur la toucher ENTREE pour finir!\n")
        message(FATAL_ERROR "the installed ${programme} does not run as expected: ${statut} ${console}")
    endif()

    find_program(GROFF groff)
    if(GROFF)
        execute_process(COMMAND gzip -dc "${page}" COMMAND "${GROFF}" -man -Tutf8 -ww -z
            RESULT_VARIABLE statut ERROR_VARIABLE avertissements)
        if(NOT statut EQUAL 0 OR NOT avertissements STREQUAL "")
            message(FATAL_ERROR "${page} does not render cleanly:\n${avertissements}")
        endif()
    endif()
endforeach()
foreach(document IN ITEMS copyright changelog.gz)
    if(NOT EXISTS "${SCENE}/${DOCDIR}/${document}")
        message(FATAL_ERROR "not installed: ${SCENE}/${DOCDIR}/${document}")
    endif()
endforeach()
file(REMOVE_RECURSE "${SCENE}")
