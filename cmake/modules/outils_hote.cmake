# The programs of this project built for this machine, for what a build runs
# here: DESSINATEUR_HOTE, the drawer; DOSSIER_HOTE, the folder of the
# programs of the table, under their names; OUTILS_HOTE, the targets to
# depend on; and on Linux SANS_PAGES_ENORMES_HOTE, which starts a program
# with huge pages off (built with them). A cross build cannot
# run its own, so it builds them again, from the same sources, with this
# machine's compiler.
include_guard(GLOBAL)
if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(hote "${PROJECT_BINARY_DIR}/outils_hote")
    set(produits "${hote}/dessiner_ballon")
    foreach(nom IN LISTS PROGRAMMES)
        list(APPEND produits "${hote}/${nom}")
    endforeach()
    set(cibles dessiner_ballon programmes)
    set(SANS_PAGES_ENORMES_HOTE "")
    if(CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
        list(APPEND cibles sans_pages_enormes)
        set(SANS_PAGES_ENORMES_HOTE "${hote}/sans_pages_enormes")
        list(APPEND produits "${SANS_PAGES_ENORMES_HOTE}")
    endif()
    ExternalProject_Add(outils_hote
        SOURCE_DIR "${PROJECT_SOURCE_DIR}"
        BINARY_DIR "${hote}"
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
        BUILD_COMMAND "${CMAKE_COMMAND}" --build "${hote}" --target ${cibles}
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS ${produits})
    set(DESSINATEUR_HOTE "${hote}/dessiner_ballon")
    set(DOSSIER_HOTE "${hote}")
    set(OUTILS_HOTE outils_hote)
else()
    set(DESSINATEUR_HOTE "$<TARGET_FILE:dessiner_ballon>")
    list(GET PROGRAMMES 0 premier)
    set(DOSSIER_HOTE "$<TARGET_FILE_DIR:${premier}>")
    set(OUTILS_HOTE dessiner_ballon programmes)
    set(SANS_PAGES_ENORMES_HOTE "")
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        list(APPEND OUTILS_HOTE sans_pages_enormes)
        set(SANS_PAGES_ENORMES_HOTE "$<TARGET_FILE:sans_pages_enormes>")
    endif()
endif()
