#!/usr/bin/env bash
# Remakes the README's pictures: runs the demo, draws the sample again at a
# width whose rows need padding (318 pixels) and with 32-bit pixels, runs both
# programs on each, and turns every picture into a small PNG file in docs/ with
# ImageMagick's convert, installing it first if it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! convert -version 2>/dev/null | grep -q ImageMagick; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "ImageMagick's convert is missing: installing the package imagemagick"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq imagemagick
fi

png() { convert "$1" -strip -define png:exclude-chunks=date,time "$2"; }

cmake --workflow --preset demo
demo=build/demo/images_demo
for image in ballon ballon_bleu ballon_jaune; do
    png "$demo/$image.BMP" "docs/$image.png"
done

# name, then the drawer's WIDTH HEIGHT BITS
for variante in "bourrage 318 240 24" "32bits 320 240 32"; do
    read -r nom largeur hauteur bits <<< "$variante"
    dossier="build/demo/images_$nom"
    rm -rf "$dossier" && mkdir -p "$dossier"
    (cd "$dossier" && ../dessiner_ballon ballon.BMP "$largeur" "$hauteur" "$bits" &&
        ../azurpass < /dev/null > /dev/null && ../ocrepass < /dev/null > /dev/null)
    for image in ballon ballon_bleu ballon_jaune; do
        png "$dossier/$image.BMP" "docs/${nom}_$image.png"
    done
done
echo "docs/*.png remade"
