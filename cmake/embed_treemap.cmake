# Builds the treemap page's fixed parts from its readable sources: the style
# and the script go into the page template, the Content-Security-Policy
# names their SHA-256 digests, and the template is cut where the scan's data
# goes. Run with -DSOURCE=<folder of page.htm> -DOUTPUT=<file.cc>.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/embed_functions.cmake)

file(READ "${SOURCE}/page.htm" page)
file(READ "${SOURCE}/treemap.css" style)
file(READ "${SOURCE}/treemap.js" script)
string(SHA256 style_hex "${style}")
string(SHA256 script_hex "${script}")
hex_to_base64("${style_hex}" style_hash)
hex_to_base64("${script_hex}" script_hash)
# Replaced one at a time, the script last: nothing inside it is taken for a
# placeholder.
string(REPLACE "@STYLE_HASH@" "sha256-${style_hash}" page "${page}")
string(REPLACE "@SCRIPT_HASH@" "sha256-${script_hash}" page "${page}")
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(FIND "${page}" "@DATA@" cut)
if(cut LESS 0)
  message(FATAL_ERROR "page.htm has no @DATA@")
endif()
string(SUBSTRING "${page}" 0 ${cut} head)
math(EXPR rest "${cut} + 6")
string(SUBSTRING "${page}" ${rest} -1 tail)
string(FIND "${tail}" "@SCRIPT@" at)
string(SUBSTRING "${tail}" 0 ${at} before)
math(EXPR rest "${at} + 8")
string(SUBSTRING "${tail}" ${rest} -1 after)
set(tail "${before}${script}${after}")

c_array(kTreemapPageHead "${head}" head_array)
c_array(kTreemapPageTail "${tail}" tail_array)
file(WRITE "${OUTPUT}.new" "// Made by cmake/embed_treemap.cmake from reports/treemap/; do not edit.\n${head_array}${tail_array}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
