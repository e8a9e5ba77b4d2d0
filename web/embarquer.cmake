# Writes SORTIE, a script that defines PROGRAMMES: the text of the worker's
# code (TRAVAILLEUR) and of each program's module (AZURPASS, OCREPASS) as
# JavaScript strings. A page opened from file:// may fetch nothing, but it
# may make a worker of a Blob holding such a text.
function(en_chaine fichier resultat)
    file(READ "${fichier}" texte)
    string(REPLACE "\\" "\\\\" texte "${texte}")
    string(REPLACE "\"" "\\\"" texte "${texte}")
    string(REPLACE "\r" "\\r" texte "${texte}")
    string(REPLACE "\n" "\\n" texte "${texte}")
    string(REPLACE "\t" "\\t" texte "${texte}")
    set(${resultat} "\"${texte}\"" PARENT_SCOPE)
endfunction()
en_chaine("${TRAVAILLEUR}" travailleur)
en_chaine("${AZURPASS}" azurpass)
en_chaine("${OCREPASS}" ocrepass)
file(WRITE "${SORTIE}" "// Made by the build: the worker's code and the two programs, as text.
\"use strict\";
const PROGRAMMES = {
  travailleur: ${travailleur},
  azurpass: ${azurpass},
  ocrepass: ${ocrepass},
};
")
