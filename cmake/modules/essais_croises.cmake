# Tests of a cross build. Its programs cannot run here by themselves, so the
# end-to-end harness is built a second time for this machine (an external
# project of the same sources, with the host's compiler) and runs the target's
# programs through the runner: Wine for Windows, qemu-user for another Linux.
# Each test of the harness becomes a CTest test of its own, listed once the
# harness is built, as gtest_discover_tests does.
enable_testing()
include("${PROJECT_SOURCE_DIR}/tests/pannes.cmake")

list(GET AZURPASS_OCREPASS_RUNNER 0 commande_du_relais)
find_program(RELAIS_TROUVE "${commande_du_relais}")
if(NOT RELAIS_TROUVE)
    set(absence "${commande_du_relais} is not installed, so the programs built for ${CMAKE_SYSTEM_NAME} on ${CMAKE_SYSTEM_PROCESSOR} cannot be tested \
here (Debian: sudo apt-get install ${AZURPASS_OCREPASS_RUNNER_PACKAGES})")
    message(WARNING "${absence}")
    add_test(NAME relais_absent COMMAND "${CMAKE_COMMAND}" -E echo "${absence}")
    set_tests_properties(relais_absent PROPERTIES WILL_FAIL ON)
    return()
endif()
list(POP_FRONT AZURPASS_OCREPASS_RUNNER)
list(PREPEND AZURPASS_OCREPASS_RUNNER "${RELAIS_TROUVE}")
# Wine maps a page of its own at a fixed address as it starts. Where address
# randomization has already put something there, it stops at once with
# status 1 and nothing on either stream ("failed to map the shared user data",
# seen only with WINEDEBUG on): about one start in a few thousand here, which
# a run of the tables meets now and then. Its starts go without randomization.
if(AZURPASS_OCREPASS_TARGET STREQUAL "windows")
    find_program(SETARCH setarch REQUIRED)
    list(PREPEND AZURPASS_OCREPASS_RUNNER "${SETARCH}" -R)
endif()

include(ExternalProject)
set(harnais "${PROJECT_BINARY_DIR}/harnais")
ExternalProject_Add(harnais
    SOURCE_DIR "${PROJECT_SOURCE_DIR}"
    BINARY_DIR "${harnais}"
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
    BUILD_COMMAND "${CMAKE_COMMAND}" --build "${harnais}" --target test_programmes session_terminal
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS "${harnais}/tests/test_programmes")

# What the harness must know of the target; for Wine, a prefix of its own in
# the build tree, and none of Wine's chatter on the captured streams.
string(JOIN " " relais ${AZURPASS_OCREPASS_RUNNER})
set(environnement "CIBLE=${AZURPASS_OCREPASS_TARGET}" "RELAIS=${relais}")
foreach(nom IN LISTS PROGRAMMES)
    string(TOUPPER "${nom}" variable)
    list(APPEND environnement "${variable}=$<TARGET_FILE:${nom}>")
    if(TARGET ${nom}_pannes)
        list(APPEND environnement "${variable}_PANNES=$<TARGET_FILE:${nom}_pannes>")
    endif()
endforeach()
set(fixture "")
if(AZURPASS_OCREPASS_TARGET STREQUAL "windows")
    set(prefixe "${PROJECT_BINARY_DIR}/wine")
    list(APPEND environnement "WINEPREFIX=${prefixe}" "WINEDEBUG=-all")
    # Its first start takes seconds: once per run, before the tests.
    add_test(NAME wine_prefixe COMMAND "${CMAKE_COMMAND}" "-DPREFIXE=${prefixe}" "-DSETARCH=${SETARCH}" -P
        "${CMAKE_CURRENT_LIST_DIR}/../scripts/creer_prefixe_wine.cmake")
    set_tests_properties(wine_prefixe PROPERTIES FIXTURES_SETUP wine)
    set(fixture wine)
endif()

# What the Windows layer does that no run of the programs shows from here,
# in process: the access list the output gets, the words of a cause.
if(AZURPASS_OCREPASS_TARGET STREQUAL "windows")
    add_executable(essai_windows "${PROJECT_SOURCE_DIR}/tests/essai_windows.cpp")
    target_link_libraries(essai_windows PRIVATE pipeline)
    add_test(NAME windows_en_processus COMMAND ${AZURPASS_OCREPASS_RUNNER} "$<TARGET_FILE:essai_windows>")
    set_tests_properties(windows_en_processus PROPERTIES
        ENVIRONMENT "WINEPREFIX=${prefixe};WINEDEBUG=-all" FIXTURES_REQUIRED wine
        PASS_REGULAR_EXPRESSION "^passed" FAIL_REGULAR_EXPRESSION "FAILED")
endif()

set(liste "${PROJECT_BINARY_DIR}/liste_essais_croises.cmake")
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/essais_croises_env.txt" CONTENT "$<JOIN:${environnement},\n>\n")
add_custom_command(TARGET harnais POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DHARNAIS=${harnais}/tests/test_programmes"
        "-DENVIRONNEMENT=${PROJECT_BINARY_DIR}/essais_croises_env.txt" "-DFIXTURE=${fixture}" "-DLISTE=${liste}"
        -P "${CMAKE_CURRENT_LIST_DIR}/../scripts/lister_essais.cmake"
    VERBATIM)
file(WRITE "${PROJECT_BINARY_DIR}/inclure_essais_croises.cmake"
"if(EXISTS \"${liste}\")
    include(\"${liste}\")
else()
    add_test(harnais_pas_construit \"${CMAKE_COMMAND}\" -E echo \"build the tree first: the harness is not built\")
    set_tests_properties(harnais_pas_construit PROPERTIES WILL_FAIL ON)
endif()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${PROJECT_BINARY_DIR}/inclure_essais_croises.cmake")
