#!/bin/sh
# Remakes dist/fondo.png: a point-of-sale screen with the product's wordmark, 1680 x 1050,
# 8-bit RGB without alpha, not interlaced. Needs ImageMagick and the DejaVu fonts.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-"$here/../fondo.png"}
fonts=/usr/share/fonts/truetype/dejavu
bold="$fonts/DejaVuSans-Bold.ttf"
book="$fonts/DejaVuSans.ttf"
mvg=$(mktemp)
trap 'rm -f "$mvg"' EXIT

{
    echo "viewbox 0 0 1680 1050"
    echo "fill '#171a21' rectangle 0,0 1679,1049"
    # Top bar with the wordmark.
    echo "fill '#0f1116' rectangle 0,0 1679,110"
    echo "fill '#e9724c' roundrectangle 50,28 104,82 12,12"
    echo "font '$bold' font-size 40 fill '#171a21' text 64,71 'Z'"
    echo "font-size 44 fill '#f4f1ea' text 126,73 'Zorvenda Restaurant'"
    echo "font '$book' font-size 24 fill '#aab1bf' text 1240,66 'Mesa 7  ·  Caja 1'"
    echo "font '$bold' font-size 28 fill '#aab1bf' text 60,162 'Carta'"

    # Product tiles: four columns by four rows.
    i=0
    for tile in "Paella|14,50|#e9724c" "Tortilla|6,00|#e9724c" "Croquetas|7,50|#e9724c" \
                "Gazpacho|5,00|#e9724c" "Ensalada|8,00|#4f9d69" "Pulpo|16,00|#4f9d69" \
                "Calamares|9,50|#4f9d69" "Jamón|12,00|#4f9d69" "Café|1,80|#3f88c5" \
                "Cerveza|2,50|#3f88c5" "Vino|3,20|#3f88c5" "Agua|1,50|#3f88c5" \
                "Flan|4,00|#c8553d" "Churros|3,50|#c8553d" "Helado|4,50|#c8553d" "Tarta|5,00|#c8553d"; do
        name=${tile%%|*}; rest=${tile#*|}; price=${rest%%|*}; colour=${rest#*|}
        x=$((60 + i % 4 * 250)); y=$((190 + (i / 4) * 190))
        echo "fill '#262a33' roundrectangle $x,$y $((x + 226)),$((y + 166)) 14,14"
        echo "fill '$colour' roundrectangle $x,$y $((x + 226)),$((y + 12)) 6,6"
        echo "font '$bold' font-size 26 fill '#f4f1ea' text $((x + 20)),$((y + 70)) '$name'"
        echo "font '$book' font-size 22 fill '#aab1bf' text $((x + 20)),$((y + 130)) '$price €'"
        i=$((i + 1))
    done

    # The open ticket on the right.
    echo "fill '#1f232c' roundrectangle 1100,150 1630,990 18,18"
    echo "font '$bold' font-size 32 fill '#f4f1ea' text 1130,220 'Pedido  Mesa 7'"
    y=300
    for line in "2  Paella|29,00" "1  Croquetas|7,50" "3  Cerveza|7,50" "1  Pulpo|16,00" "2  Café|3,60"; do
        echo "font '$book' font-size 26 fill '#f4f1ea' text 1130,$y '${line%%|*}'"
        echo "text 1500,$y '${line#*|}'"
        echo "fill '#343946' rectangle 1130,$((y + 22)) 1600,$((y + 23))"
        y=$((y + 70))
    done
    echo "fill '#343946' rectangle 1130,700 1600,703"
    echo "font '$bold' font-size 36 fill '#f4f1ea' text 1130,770 'Total'"
    echo "fill '#f2b134' text 1440,770 '63,60 €'"
    echo "fill '#4f9d69' roundrectangle 1130,830 1600,950 16,16"
    echo "font-size 40 fill '#f4f1ea' text 1300,905 'Cobrar'"
} > "$mvg"

convert -size 1680x1050 "mvg:$mvg" -alpha off -strip -interlace none \
    -define png:exclude-chunks=date,time -define png:color-type=2 -define png:bit-depth=8 \
    "PNG24:$out"
