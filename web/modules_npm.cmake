# Fetches, with NPM, the modules that the lock file in DOSSIER pins, into
# DOSSIER/node_modules, and says plainly what to do when the registry cannot
# be reached (what they are for: POUR).
# npm's cache beside them, in the build tree, not in the user's home.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "npm_config_cache=${DOSSIER}/cache"
        "${NPM}" ci --no-audit --no-fund --ignore-scripts
    WORKING_DIRECTORY "${DOSSIER}" RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE erreurs)
if(NOT statut EQUAL 0)
    message(FATAL_ERROR "npm could not fetch ${POUR} from its registry: check the network, or npm's registry and \
proxy settings (npm config list), then build again.\n${erreurs}")
endif()
