# The programs of this project built for this machine, for what a build runs
# here: DESSINATEUR_HOTE, AZURPASS_HOTE and OCREPASS_HOTE, and OUTILS_HOTE, the
# target to depend on. A cross build cannot run its own, so it builds them
# again, from the same sources, with this machine's compiler.
include_guard(GLOBAL)
if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(hote "${PROJECT_BINARY_DIR}/outils_hote")
    ExternalProject_Add(outils_hote
        SOURCE_DIR "${PROJECT_SOURCE_DIR}"
        BINARY_DIR "${hote}"
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
        BUILD_COMMAND "${CMAKE_COMMAND}" --build "${hote}" --target dessiner_ballon azurpass ocrepass
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS "${hote}/dessiner_ballon" "${hote}/azurpass" "${hote}/ocrepass")
    set(DESSINATEUR_HOTE "${hote}/dessiner_ballon")
    set(AZURPASS_HOTE "${hote}/azurpass")
    set(OCREPASS_HOTE "${hote}/ocrepass")
    set(OUTILS_HOTE outils_hote)
else()
    set(DESSINATEUR_HOTE "$<TARGET_FILE:dessiner_ballon>")
    set(AZURPASS_HOTE "$<TARGET_FILE:azurpass>")
    set(OCREPASS_HOTE "$<TARGET_FILE:ocrepass>")
    set(OUTILS_HOTE dessiner_ballon azurpass ocrepass)
endif()
