#!/usr/bin/env bash
# Makes the release of the current commit: the Debian package and the Windows
# zip, bit for bit the same from any clone in any folder, and their SHA256SUMS,
# all in build/release/.
set -euo pipefail
cd "$(dirname "$0")"

# Every time stored in the packages is the last commit's, and every file
# mode comes from the same mask.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
umask 022

cmake --workflow --preset paquet-deb --fresh
cmake --workflow --preset paquet-windows --fresh

sortie=build/release
rm -rf "$sortie"
mkdir -p "$sortie"
cp build/paquet-deb/azurpass-ocrepass_*.deb build/paquet-windows/azurpass-ocrepass-*-win64.zip "$sortie"/
(cd "$sortie" && sha256sum -- *.deb *.zip > SHA256SUMS)
echo
echo "The release is in $PWD/$sortie:"
ls -l "$sortie"
