# Run as a script (cmake -P) at build time: turns one binary file into a C++ source and header that
# hold its bytes. Variables: INPUT (the file), SYMBOL (the C++ name), SOURCE and HEADER (outputs).
# Rerun by the build whenever the file or this script changes.

if(NOT INPUT OR NOT SYMBOL OR NOT SOURCE OR NOT HEADER)
  message(FATAL_ERROR "EmbedFile.cmake needs INPUT, SYMBOL, SOURCE and HEADER")
endif()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
if(size EQUAL 0)
  message(FATAL_ERROR "EmbedFile.cmake: ${INPUT} is empty")
endif()
# Sixteen bytes a line keep the generated source readable in a debugger.
string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
       "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(inname "${INPUT}" NAME)
get_filename_component(hname "${HEADER}" NAME)

file(WRITE "${HEADER}.tmp"
"#pragma once
// Generated at build time from resources/${inname}; do not edit.

#include <cstdint>
#include <span>

namespace orv::embedded {

// The ${size} bytes of ${inname}.
std::span<const uint8_t> ${SYMBOL}();

}  // namespace orv::embedded
")
file(WRITE "${SOURCE}.tmp"
"// Generated at build time from resources/${inname}; do not edit.
#include \"resources/${hname}\"

namespace orv::embedded {

namespace {
const uint8_t Data[${size}] = {
${bytes}
};
}  // namespace

std::span<const uint8_t> ${SYMBOL}() {
  return std::span<const uint8_t>(Data, sizeof(Data));
}

}  // namespace orv::embedded
")
# Unchanged outputs keep their time stamps, so their users are not rebuilt.
file(COPY_FILE "${HEADER}.tmp" "${HEADER}" ONLY_IF_DIFFERENT)
file(COPY_FILE "${SOURCE}.tmp" "${SOURCE}" ONLY_IF_DIFFERENT)
file(REMOVE "${HEADER}.tmp" "${SOURCE}.tmp")
