# Runs COMMAND (a list) and passes only if it fails, with an exit status
# other than 0, and says MESSAGE (a regular expression) on either stream.
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE statut OUTPUT_VARIABLE sortie ERROR_VARIABLE erreurs)
if(statut EQUAL 0)
    message(FATAL_ERROR "exited 0 where it must refuse: ${COMMAND}")
endif()
if(NOT "${sortie}${erreurs}" MATCHES "${MESSAGE}")
    message(FATAL_ERROR "exited ${statut} without saying \"${MESSAGE}\":\n${sortie}${erreurs}")
endif()
