# Writes SORTIE, a script that defines PROGRAMMES: the text of the worker's
# code (TRAVAILLEUR) and of each program's module (AZURPASS, OCREPASS, and
# AZURPASS_SIMD, OCREPASS_SIMD with WebAssembly SIMD) as JavaScript strings.
# A page opened from file:// may fetch nothing, but it may make a worker of
# a Blob holding such a text.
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
en_chaine("${AZURPASS_SIMD}" azurpass_simd)
en_chaine("${OCREPASS_SIMD}" ocrepass_simd)
file(WRITE "${SORTIE}" "// Made by the build: the worker's code and the two programs, as text.
\"use strict\";
const PROGRAMMES = {
  travailleur: ${travailleur},
  azurpass: ${azurpass},
  ocrepass: ${ocrepass},
  azurpass_simd: ${azurpass_simd},
  ocrepass_simd: ${ocrepass_simd},
};
")
