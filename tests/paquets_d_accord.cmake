# The distributions' files say what the project's own say, each in its own
# form: their changelogs end at the project's version (Debian's may add an
# epoch, a packaging revision, a binNMU or a backport's suffix), their
# synopsis, long text, maintainer and home page are the project's, and
# Debian's copyright is LICENSE's. A tree without debian/ (a repacked
# tarball) has only the RPM recipe to agree. SOURCES: the source tree;
# NOM, VERSION, SYNOPSIS, PAGE: project()'s name, version, description and
# home page.
include("${SOURCES}/cmake/modules/textes_des_paquets.cmake")
file(READ "${SOURCES}/packaging/description" texte_long)
string(STRIP "${texte_long}" texte_long)
lire_le_journal("${SOURCES}/packaging/changelog" version mainteneur)
set(ecarts "")
function(exiger QUOI OBTENU ATTENDU)
    if(NOT "${OBTENU}" STREQUAL "${ATTENDU}")
        set(ecarts "${ecarts}${QUOI}: \"${OBTENU}\", not \"${ATTENDU}\"\n" PARENT_SCOPE)
    endif()
endfunction()
# The value of the one-line field CHAMP in TEXTE.
function(champ TEXTE CHAMP VARIABLE)
    string(REGEX MATCH "\n${CHAMP}: +([^\n]*)" trouve "\n${TEXTE}")
    set(${VARIABLE} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
exiger("packaging/changelog's newest version" "${version}" "${VERSION}")

if(EXISTS "${SOURCES}/debian")
    lire_le_journal("${SOURCES}/debian/changelog" version_debian mainteneur_debian)
    version_amont("${version_debian}" amont)
    exiger("debian/changelog's newest upstream version" "${amont}" "${VERSION}")
    file(READ "${SOURCES}/debian/control" controle)
    champ("${controle}" Description description)
    champ("${controle}" Maintainer maintainer)
    champ("${controle}" Homepage homepage)
    string(REGEX MATCH "\nDescription: [^\n]*\n(( [^\n]*\n?)*)" trouve "${controle}")
    string(REGEX REPLACE "(^|\n) " "\\1" long_debian "${CMAKE_MATCH_1}")
    string(STRIP "${long_debian}" long_debian)
    exiger("debian/control's synopsis" "${description}" "${SYNOPSIS}")
    exiger("debian/control's long text" "${long_debian}" "${texte_long}")
    exiger("debian/control's Maintainer" "${maintainer}" "${mainteneur}")
    exiger("debian/control's Homepage" "${homepage}" "${PAGE}")
    file(READ "${SOURCES}/debian/copyright" copyright)
    copyright_debian("${SOURCES}/LICENSE" "${NOM}" attendu)
    exiger("debian/copyright" "${copyright}" "${attendu}")
endif()

file(READ "${SOURCES}/packaging/recette-rpm" recette)
champ("${recette}" Version version_rpm)
champ("${recette}" Summary summary)
champ("${recette}" URL url)
string(REGEX MATCH "\n%description\n(.*)\n\n%prep\n" trouve "${recette}")
set(long_rpm "${CMAKE_MATCH_1}")
string(REGEX MATCH "\n%changelog\n(.*)$" trouve "${recette}")
set(journal_de_la_recette "${CMAKE_MATCH_1}")
journal_rpm("${SOURCES}/packaging/changelog" 1 journal_attendu)
exiger("the RPM recipe's Version" "${version_rpm}" "${VERSION}")
exiger("the RPM recipe's Summary" "${summary}" "${SYNOPSIS}")
exiger("the RPM recipe's URL" "${url}" "${PAGE}")
exiger("the RPM recipe's long text" "${long_rpm}" "${texte_long}")
exiger("the RPM recipe's changelog" "${journal_de_la_recette}" "${journal_attendu}")

if(ecarts)
    message(FATAL_ERROR "the distributions' files do not say what the project's say:\n${ecarts}")
endif()
