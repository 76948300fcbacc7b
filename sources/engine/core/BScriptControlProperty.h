#pragma once
// A script control's property as the front end reads it through the engine:
// the text copied out, never a pointer into the script's records.

#include <cstdint>
#include <string>

struct BScriptControlProperty {
    enum Kind : uint8_t { kNone, kFlag, kInteger, kReal, kText };
    Kind kind = kNone;
    int32_t integer = 0;
    double real = 0.0;
    std::string text;
};
