# Writes SORTIE, the programs' version: VERSION and the commit the sources
# are, as git says in a clone, or as `git archive` wrote it into
# packaging/commit in a tarball of the sources; "inconnu" where neither
# says. Run at every build, it rewrites SORTIE only when that changes.
#   cmake -DSOURCES=... -DVERSION=... -DSORTIE=... -P version.cmake
set(commit "")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCES}/.git")
    execute_process(COMMAND "${GIT}" -C "${SOURCES}" rev-parse --short=12 HEAD
        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE resultat)
    if(NOT resultat EQUAL 0)
        set(commit "")
    endif()
endif()
if(commit STREQUAL "" AND EXISTS "${SOURCES}/packaging/commit")
    file(STRINGS "${SOURCES}/packaging/commit" ecrit LIMIT_COUNT 1)
    # Unexpanded outside an archive of git's.
    if(ecrit MATCHES "^[0-9a-f]+$")
        string(SUBSTRING "${ecrit}" 0 12 commit)
    endif()
endif()
if(commit STREQUAL "")
    set(commit inconnu)
endif()
file(CONFIGURE OUTPUT "${SORTIE}" CONTENT "// Made by the build: the programs' version and the commit they are built from.
extern const char versionprogramme[] = \"${VERSION} (commit ${commit})\";
" @ONLY)
