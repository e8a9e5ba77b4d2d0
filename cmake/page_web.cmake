# The web page (Emscripten): both programs, the same sources as the console
# ones, each compiled to a WebAssembly module inside one script (SINGLE_FILE:
# a page opened from file:// can fetch nothing), and the page's own HTML, CSS
# and JavaScript from web/. The page is one folder, page/, that works opened
# from disk; the test drives it in headless Chromium and compares every
# result with the native programs'; the zip holds the folder.

# What each module is run as: a factory, creerProgramme, that a worker calls,
# with the file system and main() left to it.
foreach(programme IN ITEMS azurpass ocrepass)
    target_link_options(${programme} PRIVATE -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_NAME=creerProgramme
        -sINVOKE_RUN=0 -sEXPORTED_RUNTIME_METHODS=FS,callMain -sENVIRONMENT=worker,node
        -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB)
endforeach()

# The page's folder: its own files, and programmes.js, which holds the worker's
# code and each module's as text, for the workers made from them.
set(page "${PROJECT_BINARY_DIR}/page")
set(fichiers_de_la_page index.html page.css page.js)
set(copies)
foreach(fichier IN LISTS fichiers_de_la_page)
    add_custom_command(OUTPUT "${page}/${fichier}"
        COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/web/${fichier}" "${page}/${fichier}"
        DEPENDS "${PROJECT_SOURCE_DIR}/web/${fichier}" VERBATIM)
    list(APPEND copies "${page}/${fichier}")
endforeach()
add_custom_command(OUTPUT "${page}/programmes.js"
    COMMAND "${CMAKE_COMMAND}" "-DSORTIE=${page}/programmes.js"
        "-DTRAVAILLEUR=${PROJECT_SOURCE_DIR}/web/travailleur.js"
        "-DAZURPASS=$<TARGET_FILE:azurpass>" "-DOCREPASS=$<TARGET_FILE:ocrepass>"
        -P "${PROJECT_SOURCE_DIR}/web/embarquer.cmake"
    DEPENDS azurpass ocrepass "${PROJECT_SOURCE_DIR}/web/travailleur.js" "${PROJECT_SOURCE_DIR}/web/embarquer.cmake"
    VERBATIM)
add_custom_target(page ALL DEPENDS ${copies} "${page}/programmes.js")

# ---- The page in a real browser ----------------------------------------------

include("${CMAKE_CURRENT_LIST_DIR}/outils_hote.cmake")
add_custom_target(outils_de_l_essai ALL DEPENDS ${OUTILS_HOTE})
find_program(NODE node REQUIRED)
find_program(NPM npm)
find_program(CHROMIUM NAMES chromium chromium-browser google-chrome)
set(npm "${PROJECT_BINARY_DIR}/npm")
configure_file("${PROJECT_SOURCE_DIR}/tests/web/package.json" "${npm}/package.json" COPYONLY)
configure_file("${PROJECT_SOURCE_DIR}/tests/web/package-lock.json" "${npm}/package-lock.json" COPYONLY)
set(essai_web "${NODE}" "${PROJECT_SOURCE_DIR}/tests/web/essai_page.mjs"
    "--page=${page}/index.html" "--modules=${npm}/node_modules" "--chromium=${CHROMIUM}"
    "--azurpass=${AZURPASS_HOTE}" "--ocrepass=${OCREPASS_HOTE}" "--dessinateur=${DESSINATEUR_HOTE}")
enable_testing()
if(NOT CHROMIUM OR NOT NPM)
    add_test(NAME navigateur_absent COMMAND "${CMAKE_COMMAND}" -E echo
        "chromium or npm is not installed, so the page cannot be tested here (Debian: sudo apt-get install chromium npm)")
    set_tests_properties(navigateur_absent PROPERTIES WILL_FAIL ON)
else()
    # playwright-core drives the system's Chromium: it downloads no browser.
    add_test(NAME npm_ci COMMAND "${NPM}" ci --no-audit --no-fund --ignore-scripts WORKING_DIRECTORY "${npm}")
    set_tests_properties(npm_ci PROPERTIES FIXTURES_SETUP npm)
    add_test(NAME page_web COMMAND ${essai_web} "--captures=${PROJECT_BINARY_DIR}/captures")
    set_tests_properties(page_web PROPERTIES FIXTURES_REQUIRED npm)
endif()
# The page's run against the native program's, at 1 and 64 MiB: not a test.
add_custom_target(banc_page COMMAND ${essai_web} --banc DEPENDS page outils_de_l_essai USES_TERMINAL VERBATIM)

# ---- The zip -----------------------------------------------------------------

install(DIRECTORY "${page}/" DESTINATION .)
# Its texts in CRLF, as the Windows zip's: this zip is opened on Windows too.
configure_file(LICENSE "${PROJECT_BINARY_DIR}/LICENSE.txt" @ONLY NEWLINE_STYLE CRLF)
configure_file(packaging/README-web.txt "${PROJECT_BINARY_DIR}/README.txt" @ONLY NEWLINE_STYLE CRLF)
install(FILES "${PROJECT_BINARY_DIR}/LICENSE.txt" "${PROJECT_BINARY_DIR}/README.txt" DESTINATION .)
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VENDOR "The azurpass and ocrepass developers")
set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME web)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
