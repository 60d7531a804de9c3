# Files built into a program as bytes, so that it needs nothing beside it.
#
# Included, this file defines parlora_embed_file(<target> <input> <name>): at
# build time <input> becomes a generated source of <target> that defines
#   extern const unsigned char <name>[];    // the file's bytes, then a 0
#   extern const unsigned long <name>Size;  // the number of the file's bytes
# for the target's code to declare and read. Run as a script,
#   cmake -DINPUT=in -DOUTPUT=out.cpp -DNAME=name -P EmbedFile.cmake
# it writes that source.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  get_filename_component(input_name "${INPUT}" NAME)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${input_name}; do not edit.\n"
    "extern const unsigned char ${NAME}[] = {\n${bytes}0x00};\n"
    "extern const unsigned long ${NAME}Size = ${size};\n")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

set(PARLORA_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(parlora_embed_file target input name)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAME=${name} -P ${PARLORA_EMBED_SCRIPT}
    DEPENDS "${input}" "${PARLORA_EMBED_SCRIPT}"
    COMMENT "Embedding ${input}")
  target_sources(${target} PRIVATE "${output}")
endfunction()
