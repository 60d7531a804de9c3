# Writes the bytes of INPUT as a C++ array (kParloraDemoSeed) into OUTPUT.
#   cmake -DINPUT=seed.json -DOUTPUT=seed.cpp -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "extern const unsigned char kParloraDemoSeed[] = {\n${bytes}0x00};\n"
  "extern const unsigned long kParloraDemoSeedSize = ${size};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
