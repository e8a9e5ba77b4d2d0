# Writes SORTIE, a script that defines EXEMPLE: the bytes of the sample
# picture EXEMPLE as a string of hexadecimal digits, for the page to try it
# in one click.
file(READ "${EXEMPLE}" octets HEX)
file(WRITE "${SORTIE}" "// Made by the build: the sample picture, ballon.BMP, in hexadecimal.
\"use strict\";
const EXEMPLE = \"${octets}\";
")
