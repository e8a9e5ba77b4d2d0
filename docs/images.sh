#!/usr/bin/env bash
# Remakes the README's pictures: runs the demo, then turns the sample and both
# programs' outputs into small PNG files in docs/ with ImageMagick's convert,
# installing it first if it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! convert -version 2>/dev/null | grep -q ImageMagick; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "ImageMagick's convert is missing: installing the package imagemagick"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq imagemagick
fi

cmake --workflow --preset demo
for image in ballon ballon_bleu ballon_jaune; do
    convert "build/demo/images_demo/$image.BMP" -strip -define png:exclude-chunks=date,time "docs/$image.png"
done
echo "docs/ballon.png docs/ballon_bleu.png docs/ballon_jaune.png remade"
