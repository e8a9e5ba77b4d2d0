# Lists the tests of the harness HARNAIS and writes into LISTE one CTest test
# for each, run with the environment in the file ENVIRONNEMENT (a variable a
# line) and, when FIXTURE is set, after that fixture. The harness lists them
# in that same environment, so that a test this target has none of is not
# listed; and a test whose filter selects none fails.
file(STRINGS "${ENVIRONNEMENT}" variables)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${variables} "${HARNAIS}" --gtest_list_tests
    OUTPUT_VARIABLE sortie RESULT_VARIABLE statut)
if(NOT statut EQUAL 0)
    message(FATAL_ERROR "${HARNAIS} --gtest_list_tests failed: ${statut}")
endif()
set(texte "")
string(REPLACE "\n" ";" lignes "${sortie}")
foreach(ligne IN LISTS lignes)
    string(REGEX REPLACE " *#.*" "" ligne "${ligne}")
    if(ligne MATCHES "^[^ ]")
        set(suite "${ligne}")
    elseif(ligne MATCHES "^  ([^ ]+)")
        set(nom "${suite}${CMAKE_MATCH_1}")
        string(APPEND texte "add_test([=[${nom}]=] [=[${HARNAIS}]=] [=[--gtest_filter=${nom}]=])\n"
            "set_tests_properties([=[${nom}]=] PROPERTIES ENVIRONMENT [=[${variables}]=]"
            " SKIP_REGULAR_EXPRESSION [=[\\[  SKIPPED \\]]=]"
            " FAIL_REGULAR_EXPRESSION [=[\\[==========\\] 0 tests from 0 test suites ran]=]")
        if(FIXTURE)
            string(APPEND texte " FIXTURES_REQUIRED ${FIXTURE}")
        endif()
        string(APPEND texte ")\n")
    endif()
endforeach()
file(WRITE "${LISTE}" "${texte}")
