# Runs the README's install commands as a new user would: on a fresh copy of
# SOURCES in SCENE, as its working tree stands (changes not yet committed
# included; in a git checkout, the files git tracks or does not ignore; in a
# source release, all of it but the build tree BINAIRES), with a home folder of its own, each command as README
# writes it and in its order (the demo's build, the install into ~/.local,
# the removal). After the install, the programs, their gzipped manual pages,
# the README, copyright, changelog and sample picture must be where a user
# looks for them, the program must run, and turn the sample into the demo's
# picture, and each page must render without a warning where groff is present; after the removal, no file may be left, nor the project's own
# folder, and the home folder itself must still be there.
file(REMOVE_RECURSE "${SCENE}")
set(clone "${SCENE}/azurpass-ocrepass")
# A blank in the home folder, so in the prefix: the removal must take each
# name whole.
set(maison "${SCENE}/ma maison")
file(MAKE_DIRECTORY "${maison}")
if(EXISTS "${SOURCES}/.git")
    execute_process(COMMAND git -C "${SOURCES}" ls-files --cached --others --exclude-standard
        OUTPUT_VARIABLE fichiers OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" fichiers "${fichiers}")
else()
    file(GLOB_RECURSE fichiers LIST_DIRECTORIES false RELATIVE "${SOURCES}" "${SOURCES}/*")
    cmake_path(RELATIVE_PATH BINAIRES BASE_DIRECTORY "${SOURCES}" OUTPUT_VARIABLE dans_les_sources)
    list(FILTER fichiers EXCLUDE REGEX "^${dans_les_sources}/")
endif()
foreach(fichier IN LISTS fichiers)
    # A file git still lists but that the working tree no longer has is gone.
    if(fichier AND EXISTS "${SOURCES}/${fichier}")
        get_filename_component(dossier "${clone}/${fichier}" DIRECTORY)
        file(COPY "${SOURCES}/${fichier}" DESTINATION "${dossier}")
    endif()
endforeach()

# The README's commands: its indented lines that start with these, in order.
file(STRINGS "${clone}/README.md" lignes)
set(commandes "")
foreach(ligne IN LISTS lignes)
    if(ligne MATCHES "^    (cmake --workflow --preset demo|cmake --install build/demo |xargs .*install_manifest|rmdir (--ignore-fail-on-non-empty )?~/)")
        string(STRIP "${ligne}" ligne)
        list(APPEND commandes "${ligne}")
    endif()
endforeach()
list(LENGTH commandes nombre)
if(NOT nombre EQUAL 5)
    message(FATAL_ERROR "README gives ${nombre} of the 5 commands to build, install and remove: ${commandes}")
endif()

function(lancer_comme_ecrit commande)
    message(STATUS "$ ${commande}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "HOME=${maison}" sh -c "${commande}"
        WORKING_DIRECTORY "${clone}" RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE sortie)
    if(NOT statut EQUAL 0)
        message(FATAL_ERROR "`${commande}` failed (${statut}):\n${sortie}")
    endif()
endfunction()

list(POP_FRONT commandes construction installation)
lancer_comme_ecrit("${construction}")
lancer_comme_ecrit("${installation}")

# Where README says that install puts each kind of file, whatever the build
# running this test was configured with (a distribution gives its own).
set(BINDIR bin)
set(MANDIR share/man)
set(DOCDIR share/doc/azurpass-ocrepass)

# Every program of the tests' table.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/programmes_attendus.txt" attendus REGEX "^[a-z]")
list(TRANSFORM attendus REPLACE "[ \t].*" "")

set(prefixe "${maison}/.local")
foreach(programme IN LISTS attendus)
    set(binaire "${prefixe}/${BINDIR}/${programme}")
    set(page "${prefixe}/${MANDIR}/man1/${programme}.1.gz")
    set(page_fr "${prefixe}/${MANDIR}/fr/man1/${programme}.1.gz")
    foreach(fichier IN ITEMS "${binaire}" "${page}" "${page_fr}")
        if(NOT EXISTS "${fichier}")
            message(FATAL_ERROR "not installed: ${fichier}")
        endif()
    endforeach()
    # Run where there is no ballon.BMP: it must start and say so.
    file(MAKE_DIRECTORY "${SCENE}/vide")
    execute_process(COMMAND "${binaire}" WORKING_DIRECTORY "${SCENE}/vide"
        OUTPUT_VARIABLE console ERROR_QUIET RESULT_VARIABLE statut)
    if(NOT statut EQUAL 1 OR NOT console STREQUAL "erreurAppuyer sur la toucher ENTREE pour finir!\n")
        message(FATAL_ERROR "the installed ${programme} does not run as expected: ${statut} ${console}")
    endif()

    find_program(GROFF groff)
    # Each language's page, the French one read as UTF-8 (-k), as man reads it.
    foreach(une_page IN ITEMS "${page}" "${page_fr}")
        if(GROFF)
            execute_process(COMMAND gzip -dc "${une_page}" COMMAND "${GROFF}" -k -man -Tutf8 -ww -z
                RESULT_VARIABLE statut ERROR_VARIABLE avertissements)
            if(NOT statut EQUAL 0 OR NOT avertissements STREQUAL "")
                message(FATAL_ERROR "${une_page} does not render cleanly:\n${avertissements}")
            endif()
        endif()
    endforeach()
endforeach()
foreach(document IN ITEMS README copyright changelog.gz examples/ballon.BMP)
    if(NOT EXISTS "${prefixe}/${DOCDIR}/${document}")
        message(FATAL_ERROR "not installed: ${prefixe}/${DOCDIR}/${document}")
    endif()
endforeach()
# The installed sample is the demo's picture: the installed program makes of
# it what the demo made.
set(essai "${SCENE}/essai")
file(MAKE_DIRECTORY "${essai}")
file(COPY "${prefixe}/${DOCDIR}/examples/ballon.BMP" DESTINATION "${essai}")
execute_process(COMMAND "${prefixe}/${BINDIR}/azurpass" WORKING_DIRECTORY "${essai}" INPUT_FILE /dev/null
    OUTPUT_QUIET RESULT_VARIABLE statut)
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${essai}/ballon_bleu.BMP"
    "${clone}/build/demo/images_demo/ballon_bleu.BMP" RESULT_VARIABLE difference)
if(NOT statut EQUAL 0 OR NOT difference EQUAL 0)
    message(FATAL_ERROR "the installed azurpass on the installed sample exited ${statut}, or gave another picture than the demo's")
endif()

foreach(commande IN LISTS commandes)
    lancer_comme_ecrit("${commande}")
endforeach()
file(GLOB_RECURSE restes "${maison}/*" "${maison}/.*")
# The home was empty: the documents' folders the install made go too.
get_filename_component(documents "${prefixe}/${DOCDIR}" DIRECTORY)
if(restes OR EXISTS "${documents}" OR NOT IS_DIRECTORY "${maison}")
    message(FATAL_ERROR "the removal left ${restes} or ${documents}, or took the home folder")
endif()
file(REMOVE_RECURSE "${SCENE}")
