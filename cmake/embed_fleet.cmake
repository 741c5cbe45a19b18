# Builds the fleet page's style and script into the program, with the
# SHA-256 digests its Content-Security-Policy names. Run with
# -DSOURCE=<reports/fleet> -DOUTPUT=<file.cc>.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/embed_functions.cmake)

file(READ "${SOURCE}/fleet.css" style)
file(READ "${SOURCE}/fleet.js" script)
# A browser reads the page's CR LF as LF before it takes a digest: the
# digests are of the text with LF, the page holds it with CR LF like all its
# other lines.
string(REPLACE "\r\n" "\n" style "${style}")
string(REPLACE "\r\n" "\n" script "${script}")
string(SHA256 style_hex "${style}")
string(SHA256 script_hex "${script}")
hex_to_base64("${style_hex}" style_hash)
hex_to_base64("${script_hex}" script_hash)
string(REPLACE "\n" "\r\n" style "${style}")
string(REPLACE "\n" "\r\n" script "${script}")
c_array(kFleetStyle "${style}" style_array)
c_array(kFleetScript "${script}" script_array)
c_array(kFleetStyleHash "sha256-${style_hash}" style_hash_array)
c_array(kFleetScriptHash "sha256-${script_hash}" script_hash_array)
file(WRITE "${OUTPUT}.new" "// Made by cmake/embed_fleet.cmake from reports/fleet/; do not edit.\n${style_array}${script_array}${style_hash_array}${script_hash_array}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
