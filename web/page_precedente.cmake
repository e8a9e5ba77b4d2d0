# The page of an earlier commit, COMMIT, which the benchmark times the page
# against in the same rounds: its sources taken from the git history of
# SOURCE, built with the web preset as they then stood, in DOSSIER (once for
# each commit; DOSSIER/COMMIT/page is its folder). Where there is no history
# to take it from (a source tarball, a shallow clone), it says so in
# DOSSIER/COMMIT/absente and the benchmark runs without it.
set(ici "${DOSSIER}/${COMMIT}")
if(EXISTS "${ici}/page/index.html")
    return()
endif()
file(REMOVE_RECURSE "${ici}")
file(MAKE_DIRECTORY "${ici}/source")
find_program(GIT git)
set(statut 1)
if(GIT)
    execute_process(COMMAND "${GIT}" -C "${SOURCE}" archive --format=tar -o "${ici}/source.tar" "${COMMIT}"
        RESULT_VARIABLE statut OUTPUT_QUIET ERROR_VARIABLE erreurs)
endif()
if(NOT statut EQUAL 0)
    file(WRITE "${ici}/absente" "no git history holds ${COMMIT}: ${erreurs}")
    message(STATUS "The benchmark runs without the page of ${COMMIT}: no git history holds it")
    return()
endif()
file(ARCHIVE_EXTRACT INPUT "${ici}/source.tar" DESTINATION "${ici}/source")
file(REMOVE "${ici}/source.tar")
foreach(etape IN ITEMS "--preset;web" "--build;--preset;web;--target;page")
    execute_process(COMMAND "${CMAKE_COMMAND}" ${etape} WORKING_DIRECTORY "${ici}/source"
        RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE sortie)
    if(NOT statut EQUAL 0)
        message(FATAL_ERROR "The page of ${COMMIT} could not be built (cmake ${etape}):\n${sortie}")
    endif()
endforeach()
file(RENAME "${ici}/source/build/web/page" "${ici}/page")
file(REMOVE_RECURSE "${ici}/source")
