#!/usr/bin/env bash
# Builds the packages from the release's source tarball as distributions
# build them, each in a clean folder, with its own tools and flags and the
# tests run at build time: dpkg-buildpackage with debian/, rpmbuild -ta with
# the recipe the tarball holds. Each package must hold the same files as
# the release's own (CPack's), pass lintian or rpmlint as the released ones
# do (the source package too), and its programs must be hardened; the
# Debian package's autopkgtest runs on what it installs.
#
#   packaging/construire_comme_les_distributions.sh [RELEASE]
#
# RELEASE is the folder ./release.sh made (build/release). It needs
# dpkg-dev, debhelper, devscripts, lintian, rpm, rpmlint, cmake, ninja-build
# and libgtest-dev, and takes a few minutes, most of them the two builds'
# tests.
set -euo pipefail
cd "$(dirname "$0")/.."
release=$(realpath "${1:-build/release}")
source=$(find "$release" -maxdepth 1 -name 'azurpass-ocrepass-*.tar.gz' ! -name '*-linux-*')
[ -f "$source" ] || { echo "no source tarball in $release" >&2; exit 1; }
version=$(basename "$source" .tar.gz)
version=${version#azurpass-ocrepass-}
essais=$(mktemp -d)
trap 'rm -rf "$essais"' EXIT
chmod 755 "$essais"
. packaging/programmes.sh

# The names a package holds, one a line, sorted: `lister` prints them.
comparer() { # what, the release's list, the distribution build's list
    diff <(LC_ALL=C sort -u "$2") <(LC_ALL=C sort -u "$3") ||
        { echo "$1 does not hold the files the release's does (< release, > this build)"; exit 1; }
}

echo "== dpkg-buildpackage -us -uc, from the source tarball"
mkdir "$essais/deb"
tar -xzf "$source" -C "$essais/deb"
(cd "$essais/deb/azurpass-ocrepass-$version" && dpkg-buildpackage -us -uc > "$essais/deb/construction.log" 2>&1) ||
    { tail -60 "$essais/deb/construction.log"; echo "dpkg-buildpackage failed"; exit 1; }
grep -E '^[0-9]+% tests passed' "$essais/deb/construction.log" ||
    { echo "dh_auto_test ran no test"; exit 1; }
paquet="$essais/deb/azurpass-ocrepass_${version}_amd64.deb"
lintian --fail-on error,warning "$essais/deb/azurpass-ocrepass_${version}_amd64.changes"
for deb in "$paquet" "$release/azurpass-ocrepass_${version}_amd64.deb"; do
    if lintian -I "$deb" | grep 'hardening-'; then
        echo "lintian finds $deb not hardened"
        exit 1
    fi
    dpkg-deb -x "$deb" "$essais/$(basename "$deb")"
    # Debian 12's C start files carry no CET note, so no program linked there is
    # marked for it, however built: the instructions are there (endbr64).
    hardening-check --nocfprotection "${programmes[@]/#/$essais/$(basename "$deb")/usr/bin/}"
    # dh_strip drops the compilers' .comment; so must the release's packing.
    for programme in "${programmes[@]}"; do
        if readelf -S "$essais/$(basename "$deb")/usr/bin/$programme" | grep -q -F ' .comment '; then
            echo "$programme in $deb keeps its .comment section"
            exit 1
        fi
    done
done
# dpkg-deb lists the archive's root folder too where dh made it.
dpkg-deb -c "$paquet" | awk '$6 != "./" {print $6}' > "$essais/deb/fichiers"
dpkg-deb -c "$release/azurpass-ocrepass_${version}_amd64.deb" | awk '$6 != "./" {print $6}' > "$essais/deb/fichiers-release"
comparer "The package of dpkg-buildpackage" "$essais/deb/fichiers-release" "$essais/deb/fichiers"
installe="$essais/$(basename "$paquet")"
PATH="$installe/usr/bin:$PATH" EXEMPLE="$installe/usr/share/doc/azurpass-ocrepass/examples/ballon.BMP" \
    AUTOPKGTEST_TMP="$(mktemp -d -p "$essais")" sh "$essais/deb/azurpass-ocrepass-$version/debian/tests/premier-essai"

# What Debian's build machines and a packager add to the version: a binNMU
# entry, a packaging revision (binary builds: a native source package takes
# no revision). Their tests ran above; each must build and carry its version.
for entree in "--bin-nmu" "-v $version-1"; do
    echo "== dpkg-buildpackage -b after dch $entree"
    dossier="$essais/deb$entree"
    dossier=${dossier// /}
    mkdir "$dossier"
    tar -xzf "$source" -C "$dossier"
    # shellcheck disable=SC2086 # the entry's words are dch's options
    (cd "$dossier/azurpass-ocrepass-$version" && DEBEMAIL=ci@azurpass-ocrepass.invalid DEBFULLNAME=CI \
        dch $entree --preserve --force-distribution -D unstable "Rebuilt by CI." &&
        DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b > "$dossier/construction.log" 2>&1) ||
        { tail -60 "$dossier/construction.log"; echo "dpkg-buildpackage failed after dch $entree"; exit 1; }
    attendue=$(cd "$dossier/azurpass-ocrepass-$version" && dpkg-parsechangelog -S Version)
    [ "$(dpkg-deb -f "$dossier/azurpass-ocrepass_${attendue#*:}_amd64.deb" Version)" = "$attendue" ] ||
        { echo "the package built after dch $entree is not of version $attendue"; exit 1; }
done

echo "== the source tarball without debian/, as a repack may leave it: it builds"
mkdir "$essais/sans-debian"
tar -xzf "$source" -C "$essais/sans-debian" --exclude="azurpass-ocrepass-$version/debian"
cmake -S "$essais/sans-debian/azurpass-ocrepass-$version" -B "$essais/sans-debian/build" -G Ninja > /dev/null
cmake --build "$essais/sans-debian/build" > /dev/null

echo "== rpmbuild -ta, from the source tarball"
rpm_=$essais/rpm
mkdir -p "$rpm_"
# A distribution's build system names the packager; here, the Debian package's maintainer.
packager=$(sed -n 's/^Maintainer: //p' debian/control)
# Debian's rpm keeps its database in the home folder unless told otherwise
# (rpmlint's too, below).
rpmbuild -ta --nodeps --define "_topdir $rpm_" --define "_dbpath $rpm_/db" --define "packager $packager" \
    "$source" > "$rpm_/construction.log" 2>&1 ||
    { tail -60 "$rpm_/construction.log"; echo "rpmbuild failed"; exit 1; }
grep -E '^[0-9]+% tests passed' "$rpm_/construction.log" || { echo "%check ran no test"; exit 1; }
paquet=$(find "$rpm_/RPMS" -name "azurpass-ocrepass-$version-*.rpm")
sources_rpm=$(find "$rpm_/SRPMS" -name "azurpass-ocrepass-$version-*.src.rpm")
sed '/^Filters = \[$/r packaging/rpmlint-rpmbuild.filtres' packaging/rpmlint.toml.in | avec_les_programmes > "$rpm_/rpmlint.toml"
# The source package holds the recipe: rpmlint reads it there.
HOME="$rpm_" rpmlint -c "$rpm_/rpmlint.toml" "$paquet" "$sources_rpm" | tee "$rpm_/rpmlint.txt"
grep -q ' 0 errors, 0 warnings' "$rpm_/rpmlint.txt" || { echo "rpmlint is not clean"; exit 1; }
# Fedora's and openSUSE's rpmbuild add the programs' build-id links; the release's leaves them out.
rpm --dbpath "$rpm_/db" -qlp "$paquet" | grep -v '^/usr/lib/\.build-id' > "$rpm_/fichiers"
rpm --dbpath "$rpm_/db" -qlp "$release/azurpass-ocrepass-$version-1.x86_64.rpm" > "$rpm_/fichiers-release"
comparer "The package of rpmbuild" "$rpm_/fichiers-release" "$rpm_/fichiers"
echo "both distributions' builds give the release's files, lint-clean and hardened"
