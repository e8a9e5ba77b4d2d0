# Writes SORTIE, a script that defines PROGRAMMES: the list of the programs
# of the table, each with its line's values and the text of its modules
# (MODULE_<name>, and MODULE_SIMD_<name> with WebAssembly SIMD) as
# JavaScript strings. A page opened from file:// may fetch nothing, but it
# may make a worker of a Blob holding such a text.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/modules/programmes.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/en_chaine.cmake")

set(liste "")
foreach(nom IN LISTS PROGRAMMES)
    en_chaine(module "${MODULE_${nom}}")
    en_chaine(module_simd "${MODULE_SIMD_${nom}}")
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
file(WRITE "${SORTIE}" "// Made by the build: the programs of the table, with their modules as text.
\"use strict\";
const PROGRAMMES = {
  liste: [
${liste}  ],
};
")
