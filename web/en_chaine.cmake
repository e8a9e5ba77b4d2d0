# For the scripts that put files in the page as text (embarquer*.cmake):
# en_chaine(RESULTAT FICHIER...) sets RESULTAT to the files' text, one after
# the other, as one JavaScript string, quotes included.
function(en_chaine resultat)
    set(texte "")
    foreach(fichier IN LISTS ARGN)
        file(READ "${fichier}" morceau)
        string(APPEND texte "${morceau}")
    endforeach()
    string(REPLACE "\\" "\\\\" texte "${texte}")
    string(REPLACE "\"" "\\\"" texte "${texte}")
    string(REPLACE "\r" "\\r" texte "${texte}")
    string(REPLACE "\n" "\\n" texte "${texte}")
    string(REPLACE "\t" "\\t" texte "${texte}")
    set(${resultat} "\"${texte}\"" PARENT_SCOPE)
endfunction()
