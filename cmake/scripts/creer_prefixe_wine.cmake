# Creates a fresh Wine prefix in PREFIXE, quietly, wineboot started by
# setarch -R, as every start of Wine in the tests (see essais_croises.cmake).
file(REMOVE_RECURSE "${PREFIXE}")
set(ENV{WINEPREFIX} "${PREFIXE}")
set(ENV{WINEDEBUG} "-all")
execute_process(COMMAND "${SETARCH}" -R wineboot -i RESULT_VARIABLE statut OUTPUT_QUIET ERROR_VARIABLE bruit)
if(NOT statut EQUAL 0)
    message(FATAL_ERROR "wineboot could not create ${PREFIXE}:\n${bruit}")
endif()
