#!/usr/bin/env bash
# Remakes every icon file from icon.svg: the PNG sizes, icon.ico, icon.icns and dist/favicon.ico.
# Needs rsvg-convert (librsvg2-bin), convert (imagemagick), icotool (icoutils), png2icns (icnsutils).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

render() { # size output
    rsvg-convert -w "$1" -h "$1" "$here/icon.svg" -o "$tmp/raw.png"
    # PNG32 forces 8-bit RGBA even where a size happens to be fully opaque or grey; no text or
    # time chunks, so the files come out the same on every run.
    convert "$tmp/raw.png" -strip -define png:exclude-chunks=date,time PNG32:"$2"
}

for size in 16 24 32 48 64 128 256; do
    render "$size" "$here/${size}x${size}.png"
done
cp "$here/256x256.png" "$here/128x128@2x.png"

# The order of the directory is the order of the executable's icon ids 1 to 6.
ico_args=()
for size in 32 16 24 48 64 256; do
    ico_args+=("--raw=$here/${size}x${size}.png")
done
icotool -c -o "$here/icon.ico" "${ico_args[@]}"
mkdir -p "$root/dist"
cp "$here/icon.ico" "$root/dist/favicon.ico"

png2icns "$here/icon.icns" "$here/16x16.png" "$here/32x32.png" "$here/48x48.png" \
    "$here/128x128.png" "$here/256x256.png" >/dev/null
