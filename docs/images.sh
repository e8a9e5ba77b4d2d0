#!/usr/bin/env bash
# Remakes the README's pictures: runs the demo, draws the sample again at a
# width whose rows need padding (318 pixels) and with 32-bit pixels, runs both
# programs on each, and turns every picture into a small PNG file in docs/ with
# ImageMagick's convert; then takes the web page's screenshots, which its
# browser test makes. What is missing is installed first.
set -euo pipefail
cd "$(dirname "$0")/.."

manquants=()
convert -version 2>/dev/null | grep -q ImageMagick || manquants+=(imagemagick)
command -v emcc > /dev/null || manquants+=(emscripten)
command -v chromium > /dev/null || manquants+=(chromium)
command -v npm > /dev/null || manquants+=(npm)
if ((${#manquants[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "installing what is missing: ${manquants[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${manquants[@]}"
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

# The page at desktop and phone width, after the sample picture.
cmake --workflow --preset web
cp build/web/captures/page_web.png build/web/captures/page_web_telephone.png docs/
echo "docs/*.png remade"
