# Draws the sample picture into DOSSIER and runs the PROGRAMMES there; IMAGES
# are the pictures it then holds. Standard input is a file, so no program
# waits for ENTER.
file(REMOVE_RECURSE "${DOSSIER}")
file(MAKE_DIRECTORY "${DOSSIER}")
file(WRITE "${DOSSIER}/.entree" "\n")

execute_process(COMMAND "${DESSINER}" ballon.BMP
    WORKING_DIRECTORY "${DOSSIER}" COMMAND_ERROR_IS_FATAL ANY)
foreach(programme IN LISTS PROGRAMMES)
    cmake_path(GET programme STEM nom)
    message(STATUS "${nom}:")
    execute_process(COMMAND "${programme}"
        WORKING_DIRECTORY "${DOSSIER}"
        INPUT_FILE "${DOSSIER}/.entree"
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE "${DOSSIER}/.entree")

message(STATUS "The pictures are in ${DOSSIER}:")
foreach(image IN LISTS IMAGES)
    message(STATUS "  ${DOSSIER}/${image}")
endforeach()
