# Writes SORTIE, the page's service worker: the list of the page's files
# FICHIERS (in its folder PAGE), a digest of their bytes as its VERSION, then
# the worker's own code, SOURCE.
set(empreintes "")
set(noms "")
foreach(fichier IN LISTS FICHIERS)
    file(SHA256 "${PAGE}/${fichier}" empreinte)
    string(APPEND empreintes "${empreinte} ${fichier}\n")
    list(APPEND noms "\"${fichier}\"")
endforeach()
string(SHA256 version "${empreintes}")
string(SUBSTRING "${version}" 0 16 version)
list(JOIN noms ", " noms)
file(READ "${SOURCE}" code)
file(WRITE "${SORTIE}" "// Made by the build: the page's files and their version, then web/service.js.
const FICHIERS = [${noms}];
const VERSION = \"${version}\";
${code}")
