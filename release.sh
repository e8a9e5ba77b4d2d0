#!/usr/bin/env bash
# Makes the release of the current commit: the source tarball, the Debian and
# RPM packages, the Windows zip, a tarball of static programs for Linux on
# x86-64 and on ARM64 and the web page's zip, bit for bit the same from any clone in any folder,
# and their SHA256SUMS, all in build/release/.
set -euo pipefail
cd "$(dirname "$0")"

# The release is of the commit: a working tree that differs from it (a file
# changed, or one git does not know and does not ignore) would be built into it.
if [ -n "$(git status --porcelain)" ]; then
    echo "release.sh: the working tree differs from commit $(git rev-parse --short HEAD); commit or stash this first:" >&2
    git status --short >&2
    echo "(files marked ?? are not tracked: move or delete them, or git stash --include-untracked)" >&2
    exit 1
fi

# One version names one commit: where the version's tag exists (vVERSION),
# it must be this commit. The version is the one CMakeLists.txt's project()
# says; a clone without tags makes its release all the same.
version_du_projet=$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' CMakeLists.txt | head -1)
[ -n "$version_du_projet" ] || { echo "release.sh: CMakeLists.txt's project() says no VERSION" >&2; exit 1; }
if commit_du_tag=$(git rev-parse -q --verify "refs/tags/v$version_du_projet^{commit}"); then
    if [ "$commit_du_tag" != "$(git rev-parse HEAD)" ]; then
        echo "release.sh: tag v$version_du_projet is commit $(git rev-parse --short "$commit_du_tag"), not this one," \
            "$(git rev-parse --short HEAD): give this commit a version of its own in CMakeLists.txt first" >&2
        exit 1
    fi
fi

# Every time stored in the packages is the last commit's, written in UTC
# (a zip stores local times), and every file mode comes from the same mask.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
export TZ=UTC
umask 022

# What an earlier release left is gone first: a build that fails midway
# leaves no older package to be taken for this one's.
sortie=build/release
rm -rf "$sortie"

# Each package preset built, then packed outside the tree, in a folder of
# its own: rpmbuild cannot work under a path with a blank. A zip stores each
# entry's owner: the packing sees every file as root's (fakeroot), as the
# tarballs are told below, whoever makes the release.
paquets=$(mktemp -d)
trap 'rm -rf "$paquets"' EXIT
empaqueter() {
    cmake --preset "$1" --fresh
    cmake --build --preset "$1"
    fakeroot cpack --preset "$1" -B "$paquets/$1"
}
empaqueter package-linux
empaqueter package-windows
empaqueter package-web
version=$(cat build/package-linux/version)

# A tarball: one folder holding the programs (bin/), their pages
# (share/man/man1/), the user's README, LICENSE, the changelog and the sample
# picture (examples/), sorted, owned by 0, with the commit's time on every entry.
archiver() {
    local preset=$1 nom=azurpass-ocrepass-$version-linux-$2
    cmake --workflow --preset "$preset" --fresh
    local dossier=build/$preset/archive
    rm -rf "$dossier"
    cmake --install "build/$preset" --prefix "$PWD/$dossier/$nom" --component Unspecified --strip
    cmake --install "build/$preset" --prefix "$PWD/$dossier/$nom" --component archive
    tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
        --mode=u+rwX,go+rX,go-w -C "$dossier" -cf - "$nom" | gzip -9n > "build/$preset/$nom.tar.gz"
}
archiver tarball-linux-x86_64 x86_64
archiver tarball-linux-aarch64 aarch64

mkdir -p "$sortie"
# The source of the commit alone, from which distributions build the
# packages with their own tools (debian/, packaging/recette-rpm): git stores
# the commit's time on every entry, and, told so, the same bits on every
# machine whatever its settings (0644, 0755). rpmbuild -ta finds a recipe
# in a tarball, as rpmlint finds one in a source package, only by RPM's own
# ending for a recipe's file: the name of RPM's folder for recipes, in lower
# case and singular, read from RPM's own macros (a user's settings left out,
# so that every machine names it alike). The tarball therefore also holds a
# copy of ours, named after the package with that ending, with its whole
# path: some versions of git put the prefix before such a file, others do
# not (it gets the one before it, an empty one; the tracked files get the
# last). The package's and the folder's names are the recipe's Name.
paquet=$(sed -n 's/^Name: *//p' packaging/recette-rpm)
sources=$paquet-$version
dossier_des_recettes=$(rpm --macros=/usr/lib/rpm/macros --eval '%{_specdir}')
fin=${dossier_des_recettes##*/}
fin=${fin,,}
fin=${fin%s}
recette=$(< packaging/recette-rpm)$'\n'
git -c tar.umask=022 archive --format=tar --prefix= --add-virtual-file="$sources/$paquet.$fin:$recette" \
    --prefix="$sources/" HEAD | gzip -9n > "$sortie/$sources.tar.gz"
cp "$paquets/package-linux/azurpass-ocrepass_${version}_amd64.deb" \
    "$paquets/package-linux/azurpass-ocrepass-${version}-1.x86_64.rpm" \
    "$paquets/package-windows/azurpass-ocrepass-${version}-win64.zip" \
    "$paquets/package-web/azurpass-ocrepass-${version}-web.zip" \
    "build/tarball-linux-x86_64/azurpass-ocrepass-${version}-linux-x86_64.tar.gz" \
    "build/tarball-linux-aarch64/azurpass-ocrepass-${version}-linux-aarch64.tar.gz" "$sortie"/
# Its first line, a comment to sha256sum --check, names the commit the
# release is of, as each program's --version does.
{
    echo "# $paquet $version, commit $(git rev-parse HEAD)"
    (cd "$sortie" && sha256sum -- *.deb *.rpm *.zip *.tar.gz)
} > "$sortie/SHA256SUMS"
echo
echo "The release is in $PWD/$sortie:"
ls -l "$sortie"
