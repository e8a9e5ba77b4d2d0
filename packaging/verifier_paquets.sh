#!/usr/bin/env bash
# Checks the packages of a release as their users meet them, alone or from
# CI: each holds its README, licence, changelog and sample picture, and each
# archive whose programs hold the code of others its notices; the
# Debian package passes lintian and the RPM rpmlint, each is installed into
# and removed from a throw-away root and leaves nothing behind; the static
# tarballs' programs are statically linked and run in a root that holds
# nothing else; the zips hold what they must; and every package's README
# recipe for a first try, run as written, makes of the sample picture what
# this version's programs make of it.
#
#   packaging/verifier_paquets.sh [RELEASE [BUILD]]
#
# RELEASE is the folder ./release.sh made (build/release); BUILD a build
# tree of the same version (build/package-linux, which release.sh leaves),
# whose drawer and programs give the pictures the packages must give. It
# needs lintian, rpm, rpmlint, file, unzip, qemu-user and MinGW's objdump,
# and takes about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
release=$(realpath "${1:-build/release}")
construction=$(realpath "${2:-build/package-linux}")
version=$(cat "$construction/version" 2> /dev/null) ||
    { echo "verifier_paquets.sh: $construction is no build tree" >&2; exit 1; }
essais=$(mktemp -d)
trap 'rm -rf "$essais"' EXIT
chmod 755 "$essais"
. packaging/programmes.sh

# What the programs of this build make of the sample picture, drawn as every
# package draws it.
attendus="$essais/attendus"
mkdir -p "$attendus"
"$construction/dessiner_ballon" "$attendus/ballon.BMP"
for programme in "${programmes[@]}"; do
    (cd "$attendus" && "$construction/$programme" < /dev/null > /dev/null)
done

# Each installed program of the table, run where there is no ballon.BMP,
# must say so and exit 1; run (through the runner's words, if any) on a copy
# of the package's sample picture, each must make of it what this build makes.
essayer_installe() { # the programs' folder
    mkdir -p "$essais/vide"
    local programme statut
    for programme in "${programmes[@]}"; do
        statut=0
        (cd "$essais/vide" && "$1/$programme" < /dev/null > /dev/null 2>&1) || statut=$?
        [ "$statut" -eq 1 ] || { echo "$1/$programme exited $statut where no ballon.BMP is, not 1"; exit 1; }
    done
}
essayer_l_exemple() { # the programs' folder, sample picture, runner words...
    local dossier=$1 exemple=$2 essai programme sortie
    shift 2
    essai=$(mktemp -d -p "$essais")
    cp "$exemple" "$essai/ballon.BMP"
    for programme in "${programmes[@]}"; do
        (cd "$essai" && "$@" "$dossier/$programme" < /dev/null > /dev/null) ||
            { echo "$dossier/$programme failed on its sample picture"; exit 1; }
    done
    for sortie in "${sorties[@]}"; do
        cmp "$essai/$sortie" "$attendus/$sortie" ||
            { echo "the programs of $dossier made another $sortie of their sample than this build"; exit 1; }
    done
}
# The first try of a package's README: its indented lines from the one that
# starts with `from` up to the one that runs a program, run as written in
# `dossier` by bash, as users' shells are, with HOME there too, after `rewrite` (sed words) has put
# the paths of a throw-away root in place of the system's.
premier_essai() { # README, first line's start, folder, sed words...
    local readme=$1 debut=$2 dossier=$3 recette
    shift 3
    recette=$(awk -v debut="$debut" '$0 ~ "^  " debut {on = 1} on && /^  / {sub(/^  /, ""); print} on && /azurpass$/ {exit}' "$readme" | sed "$@")
    [ -n "$recette" ] || { echo "no first try in $readme"; exit 1; }
    echo "   $recette" | tr '\n' ' '; echo
    (cd "$dossier" && HOME="$dossier" bash -e -c "$recette" < /dev/null > /dev/null) ||
        { echo "the first try of $readme failed"; exit 1; }
    local sortie
    sortie=$(find "$dossier" -name ballon_bleu.BMP | head -1)
    cmp "$sortie" "$attendus/ballon_bleu.BMP" ||
        { echo "the first try of $readme made another picture than this build"; exit 1; }
}
# A package's long text, as its package manager shows it, names every
# program of the table and its output: packaging/description says them in
# words, and debian/control and the RPM recipe repeat it (the test
# paquets_d_accord holds them to it).
nomme_les_programmes() { # the long text, the package
    local i
    for i in "${!programmes[@]}"; do
        grep -q -w -F "${programmes[$i]}" <<< "$1" && grep -q -F "${sorties[$i]}" <<< "$1" ||
            { echo "$2's long text does not name ${programmes[$i]} and ${sorties[$i]}: say them in packaging/description, debian/control and packaging/recette-rpm"; exit 1; }
    done
}
# Each program and its pages, in the folders they go in, under `prefixe`.
programmes_et_pages() { # prefixe
    for programme in "${programmes[@]}"; do
        echo "$1bin/$programme" "$1share/man/man1/$programme.1.gz" "$1share/man/fr/man1/$programme.1.gz"
    done
}
read -r -a installes <<< "$(programmes_et_pages usr/ | tr '\n' ' ')"
installes+=(usr/share/doc/azurpass-ocrepass/README usr/share/doc/azurpass-ocrepass/changelog.gz
    usr/share/doc/azurpass-ocrepass/examples/ballon.BMP)

# A package installed into the root `racine`: its files there (and its own
# `licence`), its program where there is no picture and on its sample, and
# its README's first try, run in a home of its own (`nom`).
essayer_le_paquet_installe() { # racine, nom, licence
    local racine=$1 nom=$2 licence=$3
    for fichier in "${installes[@]}" "$licence"; do
        [ -f "$racine/$fichier" ] || { echo "not installed: $fichier"; exit 1; }
    done
    essayer_installe "$racine/usr/bin"
    essayer_l_exemple "$racine/usr/bin" "$racine/usr/share/doc/azurpass-ocrepass/examples/ballon.BMP"
    mkdir -p "$essais/maison-$nom"
    premier_essai "$racine/usr/share/doc/azurpass-ocrepass/README" "cd ~" "$essais/maison-$nom" \
        -e "s|/usr/share/|$racine/usr/share/|g" -e "s|^azurpass$|$racine/usr/bin/azurpass|"
}

echo "== the Debian package: lintian, then installed into and removed from a throw-away root"
paquet="$release/azurpass-ocrepass_${version}_amd64.deb"
lintian --fail-on error,warning "$paquet"
nomme_les_programmes "$(dpkg-deb -f "$paquet" Description)" "$paquet"
racine="$essais/racine"
mkdir -p "$racine/var/lib/dpkg/updates" "$racine/var/lib/dpkg/info"
touch "$racine/var/lib/dpkg/status"
# Its libraries are the host's: the empty root holds no package to satisfy them.
dpkg --root="$racine" --force-depends --force-not-root --force-script-chrootless -i "$paquet" > /dev/null
essayer_le_paquet_installe "$racine" deb usr/share/doc/azurpass-ocrepass/copyright
dpkg --root="$racine" --force-not-root --force-script-chrootless -r azurpass-ocrepass > /dev/null
restes=$(cd "$racine" && find . -path ./var -prune -o ! -type d -print)
[ -z "$restes" ] || { echo "left behind after removal: $restes"; exit 1; }

echo "== the RPM package: rpmlint, then installed into and removed from a throw-away root"
paquet="$release/azurpass-ocrepass-${version}-1.x86_64.rpm"
# Its database in a folder of the check's own, not in the home folder.
avec_les_programmes < packaging/rpmlint.toml.in > "$essais/rpmlint.toml"
HOME="$essais" rpmlint -c "$essais/rpmlint.toml" "$paquet" | tee "$essais/rpmlint.txt"
grep -q ' 0 errors, 0 warnings' "$essais/rpmlint.txt" || { echo "rpmlint is not clean"; exit 1; }
nomme_les_programmes "$(rpm -qp --queryformat '%{DESCRIPTION}' "$paquet" 2> /dev/null)" "$paquet"
racine="$essais/racine-rpm"
mkdir -p "$racine"
# Debian's rpm keeps its database in the home folder unless told otherwise.
rpm --root "$racine" --dbpath /var/lib/rpm --initdb
rpm --root "$racine" --dbpath /var/lib/rpm --nodeps -i "$paquet" 2> /dev/null
essayer_le_paquet_installe "$racine" rpm usr/share/licenses/azurpass-ocrepass/LICENSE
rpm --root "$racine" --dbpath /var/lib/rpm --nodeps -e azurpass-ocrepass 2> /dev/null
restes=$(cd "$racine" && find . -path ./var -prune -o ! -type d -print)
[ -z "$restes" ] || { echo "left behind after removal: $restes"; exit 1; }

# An archive's notices name what its programs hold and carry each licence's text.
avis_complets() { # the notices, then a line each of them must hold
    local avis=$1 ligne
    shift
    for ligne in "$@"; do
        grep -q -F "$ligne" "$avis" || { echo "$avis does not hold: $ligne"; exit 1; }
    done
}
exception_de_gcc=("The GNU C++ library (libstdc++) and GCC's runtime library (libgcc)" "GCC RUNTIME LIBRARY EXCEPTION")

echo "== the static tarballs: statically linked, run in an empty root and under qemu-user, their notices"
for processeur in x86_64 aarch64; do
    nom="azurpass-ocrepass-$version-linux-$processeur"
    tar -xzf "$release/$nom.tar.gz" -C "$essais"
    for fichier in $(programmes_et_pages "") README LICENSE changelog NOTICES examples/ballon.BMP; do
        [ -f "$essais/$nom/$fichier" ] || { echo "not in $nom.tar.gz: $fichier"; exit 1; }
    done
    avis_complets "$essais/$nom/NOTICES" "The GNU C Library (glibc)" "GNU LESSER GENERAL PUBLIC LICENSE" \
        "azurpass-ocrepass-$version.tar.gz" "${exception_de_gcc[@]}"
    for programme in "${programmes[@]}"; do
        file "$essais/$nom/bin/$programme" | grep -q 'statically linked' ||
            { file "$essais/$nom/bin/$programme"; echo "not statically linked"; exit 1; }
    done
done
# The x86-64 tarball's first try, where README unpacks it: in the folder
# that holds it, the tarball then beside its folder.
mkdir -p "$essais/maison-tar"
cp "$release/azurpass-ocrepass-$version-linux-x86_64.tar.gz" "$essais/maison-tar/"
(cd "$essais/maison-tar" && tar -xzf "azurpass-ocrepass-$version-linux-x86_64.tar.gz")
premier_essai "$essais/maison-tar/azurpass-ocrepass-$version-linux-x86_64/README" "cd azurpass-ocrepass" \
    "$essais/maison-tar" -e ""
# README's system-wide install of that tarball and its removal, as written
# but for sudo and with a throw-away prefix in place of /usr/local, whose
# folders are there already with bits of their own: they must keep them,
# and the removal must leave them, empty of the programs' files.
bloc_du_readme() { # the first line's start: it and the lines that go on it
    awk -v debut="$1" 'index($0, "    " debut) == 1 {on = 1} on {print substr($0, 5)} on && !/[\\|]$/ {exit}' README.md |
        sed -e "s|azurpass-ocrepass-[0-9.]*-linux|azurpass-ocrepass-$version-linux|g" -e 's|sudo ||g' \
            -e "s|/usr/local|$essais/prefixe|g"
}
mkdir -p "$essais/prefixe/bin" "$essais/prefixe/share/man"
chmod 2775 "$essais/prefixe/bin" "$essais/prefixe/share/man"
for debut in "sudo tar -xzf" "tar -tzf"; do
    recette=$(bloc_du_readme "$debut")
    [ -n "$recette" ] || { echo "README gives no line that starts with $debut"; exit 1; }
    echo "   $recette" | tr '\n' ' '; echo
    (cd "$essais/maison-tar" && bash -e -o pipefail -c "$recette") || { echo "README's \`$debut\` failed"; exit 1; }
    [ "$(stat -c %a "$essais/prefixe/bin" "$essais/prefixe/share/man" | sort -u)" = 2775 ] ||
        { echo "README's \`$debut\` changed the bits of a folder that was there"; exit 1; }
    if [ "$debut" = "sudo tar -xzf" ]; then
        [ -x "$essais/prefixe/bin/azurpass" ] && [ -f "$essais/prefixe/share/man/man1/azurpass.1.gz" ] ||
            { echo "README's system-wide install put no program or page in its prefix"; exit 1; }
    fi
done
restes=$(find "$essais/prefixe" ! -type d)
[ -z "$restes" ] || { echo "README's removal left: $restes"; exit 1; }
# A root that holds nothing but the programs and the tarball's sample.
vide="$essais/racine-vide"
mkdir -p "$vide"
for programme in "${programmes[@]}"; do
    cp "$essais/azurpass-ocrepass-$version-linux-x86_64/bin/$programme" "$vide/"
done
cp "$essais/azurpass-ocrepass-$version-linux-x86_64/examples/ballon.BMP" "$vide/"
enfermer() { if [ "$(id -u)" -eq 0 ]; then chroot "$@"; else unshare -r chroot "$@"; fi; }
for programme in "${programmes[@]}"; do
    enfermer "$vide" "/$programme" < /dev/null > "$essais/$programme.txt"
done
for sortie in "${sorties[@]}"; do
    cmp "$vide/$sortie" "$attendus/$sortie" || { echo "the tarball's programs made another $sortie of its sample"; exit 1; }
done
essayer_l_exemple "$essais/azurpass-ocrepass-$version-linux-aarch64/bin" \
    "$essais/azurpass-ocrepass-$version-linux-aarch64/examples/ballon.BMP" qemu-aarch64

echo "== the Windows zip: its README, licence, changelog, notices and sample picture"
unzip -Z1 "$release/azurpass-ocrepass-${version}-win64.zip" | LC_ALL=C sort > "$essais/zip.txt"
printf "azurpass-ocrepass-$version-win64/%s\n" LICENSE.txt README.txt changelog.txt NOTICES.txt examples/ \
    examples/ballon.BMP \
    "${programmes[@]/%/.exe}" | LC_ALL=C sort | diff - "$essais/zip.txt" ||
    { echo "the zip does not hold what it must"; exit 1; }
# Windows checks what MinGW's linker gives: ASLR (dynamic base, high entropy) and DEP.
unzip -q "$release/azurpass-ocrepass-${version}-win64.zip" -d "$essais/zip"
avis_complets "$essais/zip/azurpass-ocrepass-$version-win64/NOTICES.txt" "MinGW-w64's runtime" \
    "Zope Public License" "Redistributions in binary form must reproduce" "${exception_de_gcc[@]}"
for programme in "${programmes[@]}"; do
    proprietes=$(x86_64-w64-mingw32-objdump -p "$essais/zip/azurpass-ocrepass-$version-win64/$programme.exe")
    for propriete in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
        grep -q -w "$propriete" <<< "$proprietes" || { echo "$programme.exe is not marked $propriete"; exit 1; }
    done
    # Its version resource, which Windows shows in the file's properties (UTF-16 strings).
    strings -el "$essais/zip/azurpass-ocrepass-$version-win64/$programme.exe" | grep -q -x "$version" ||
        { echo "$programme.exe carries no version resource of $version"; exit 1; }
done
echo "== the web zip: its page, its README, licence, changelog and notices"
unzip -Z1 "$release/azurpass-ocrepass-${version}-web.zip" | LC_ALL=C sort > "$essais/web.txt"
printf "azurpass-ocrepass-$version-web/%s\n" LICENSE.txt README.txt changelog.txt NOTICES.txt examples/ \
    examples/ballon.BMP exemple.js \
    index.html page.css mots.js langue.js programmes.js travailleurs.js bmp.js images.js pont.js vue.js course.js page.js \
    serie.js fflate.js fflate-LICENSE.txt service.js manifeste.webmanifest icone.svg |
    LC_ALL=C sort | diff - "$essais/web.txt" || { echo "the web zip does not hold what it must"; exit 1; }
unzip -q "$release/azurpass-ocrepass-${version}-web.zip" -d "$essais/web"
avis_complets "$essais/web/azurpass-ocrepass-$version-web/NOTICES.txt" "Emscripten's runtime" "musl" \
    "LLVM's libc++" "Permission is hereby granted" "fflate"
grep -q "Permission is hereby granted" "$essais/web/azurpass-ocrepass-$version-web/fflate-LICENSE.txt" ||
    { echo "the web zip does not carry fflate's licence"; exit 1; }
echo "the packages hold what they must, install, run and go cleanly"
