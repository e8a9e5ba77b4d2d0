# Draws the sample picture into DOSSIER and runs both programs there.
# Standard input is a file, so neither program waits for ENTER.
file(REMOVE_RECURSE "${DOSSIER}")
file(MAKE_DIRECTORY "${DOSSIER}")
file(WRITE "${DOSSIER}/.entree" "\n")

execute_process(COMMAND "${DESSINER}" ballon.BMP
    WORKING_DIRECTORY "${DOSSIER}" COMMAND_ERROR_IS_FATAL ANY)
foreach(programme IN ITEMS "${AZURPASS}" "${OCREPASS}")
    cmake_path(GET programme STEM nom)
    message(STATUS "${nom}:")
    execute_process(COMMAND "${programme}"
        WORKING_DIRECTORY "${DOSSIER}"
        INPUT_FILE "${DOSSIER}/.entree"
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE "${DOSSIER}/.entree")

message(STATUS "The three pictures are in ${DOSSIER}:")
foreach(image IN ITEMS ballon.BMP ballon_bleu.BMP ballon_jaune.BMP)
    message(STATUS "  ${DOSSIER}/${image}")
endforeach()
