#pragma once
// The text sources of the program's resources: a form with one line per
// control, or a picture or font index with one line per entry. Each resource
// is built as the toolkit's own object and written by its own save, so a
// record's layout lives in one place.
//
// One resource per source, a line each, '#' to the line's end is a comment:
//   form <id>                       -> "FRM" <id>
//     size <width> <height>
//     background colour <argb> | background picture <id> | background none
//     control <type> <id> rect <left> <top> <right> <bottom> layer <0-6> anchors <bits>
//             [<property> <value> ...]   (the kind's record fields, ControlProperties.h)
//   pictures <set id>               -> "PM" <set id>
//     picture <id> [transparent 0|1] [frames <count>] [layout <n>]
//   fonts <set id>                  -> "FM" <set id> and one "FNT" per font
//     font <id> truetype <pixel size> <font data id> <text colour>
//     font <id> strip <picture id>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OV::RESC {

struct CompiledResource {
    std::string type;
    uint32_t id = 0;
    std::vector<uint8_t> bytes;
};

struct CompileResult {
    std::vector<CompiledResource> resources;
    // "file:line: what", empty when the source compiled.
    std::string error;
};

// Needs the toolkit's control factory started (initToolkit).
CompileResult compileResourceSource(std::string_view text, const std::string& fileName);

} // namespace OV::RESC
