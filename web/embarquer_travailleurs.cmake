# Writes SORTIE, a script that defines TRAVAILLEURS: the code of each of the
# page's workers (DOSSIER/travailleurs/), as a JavaScript string: a
# program's (programme.js, which the page puts after the program's module),
# the conversion's and the preview's (each after bmp.js, which the page
# runs too). A page opened from file:// may fetch nothing, but it may make
# a worker of a Blob holding such a text.
include("${CMAKE_CURRENT_LIST_DIR}/en_chaine.cmake")
en_chaine(programme "${DOSSIER}/travailleurs/programme.js")
en_chaine(conversion "${DOSSIER}/bmp.js" "${DOSSIER}/travailleurs/conversion.js")
en_chaine(apercu "${DOSSIER}/bmp.js" "${DOSSIER}/travailleurs/apercu.js")
file(WRITE "${SORTIE}" "// Made by the build: the code of the page's workers, as text.
\"use strict\";
const TRAVAILLEURS = {
  programme: ${programme},
  conversion: ${conversion},
  apercu: ${apercu},
};
")
