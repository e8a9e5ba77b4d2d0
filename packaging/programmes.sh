# For the scripts, sourced: the programs of the table of programs
# (programmes.txt, at the top of the sources), in its order, in two arrays:
# `programmes`, their names, and `sorties`, their outputs' names.
programmes=()
sorties=()
while read -r nom sortie _; do
    programmes+=("$nom")
    sorties+=("$sortie")
done < <(grep -v -E '^[[:space:]]*(#|$)' "$(dirname "${BASH_SOURCE[0]}")/../programmes.txt")

# Standard input with the programs' names, as a regular expression, in
# place of @PROGRAMMES@: for rpmlint's settings (packaging/rpmlint.toml.in).
avec_les_programmes() {
    local IFS='|'
    sed "s/@PROGRAMMES@/${programmes[*]}/g"
}
