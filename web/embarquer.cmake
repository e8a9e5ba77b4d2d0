# Writes SORTIE, a script that defines PROGRAMMES: the text of the worker's
# code (TRAVAILLEUR), and the list of the programs of the table, each
# with its line's values and the text of its modules (MODULE_<name>, and
# MODULE_SIMD_<name> with WebAssembly SIMD) as JavaScript strings. A page
# opened from file:// may fetch nothing, but it may make a worker of a Blob
# holding such a text.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/modules/programmes.cmake")

function(en_chaine texte resultat)
    string(REPLACE "\\" "\\\\" texte "${texte}")
    string(REPLACE "\"" "\\\"" texte "${texte}")
    string(REPLACE "\r" "\\r" texte "${texte}")
    string(REPLACE "\n" "\\n" texte "${texte}")
    string(REPLACE "\t" "\\t" texte "${texte}")
    set(${resultat} "\"${texte}\"" PARENT_SCOPE)
endfunction()
function(fichier_en_chaine fichier resultat)
    file(READ "${fichier}" texte)
    en_chaine("${texte}" chaine)
    set(${resultat} "${chaine}" PARENT_SCOPE)
endfunction()

fichier_en_chaine("${TRAVAILLEUR}" travailleur)
set(liste "")
foreach(nom IN LISTS PROGRAMMES)
    fichier_en_chaine("${MODULE_${nom}}" module)
    fichier_en_chaine("${MODULE_SIMD_${nom}}" module_simd)
    string(REPLACE ";" ", " octets "${PROGRAMME_${nom}_OCTETS}")
    string(APPEND liste "    {
      nom: \"${nom}\",
      sortie: \"${PROGRAMME_${nom}_SORTIE}\",
      octets: [${octets}],
      couleur: { en: \"${PROGRAMME_${nom}_PAGE_EN}\", fr: \"${PROGRAMME_${nom}_PAGE_FR}\", fr_version: \"${PROGRAMME_${nom}_PAGE_FR_VERSION}\" },
      module: ${module},
      module_simd: ${module_simd},
    },
")
endforeach()
file(WRITE "${SORTIE}" "// Made by the build: the worker's code, and the programs of the table with their modules as text.
\"use strict\";
const PROGRAMMES = {
  travailleur: ${travailleur},
  liste: [
${liste}  ],
};
")
