#pragma once
// The built-in speaker layouts of the surround panner (ids 0 to 41, the id
// equal to the row) with their speaker labels. A layout's channel count is
// its number of speakers and speaker order is channel order; role 1 marks a
// low-frequency speaker, the other roles only name the position.

#include <cstdint>

namespace surround_layouts {

constexpr int32_t kLayoutCount = 42;
constexpr int32_t kLfeRole = 1;

struct Speaker {
    float x;  // 0 left .. 1 right
    float y;  // 0 front .. 1 back
    int32_t role;
};

struct Layout {
    int32_t id;
    const Speaker* speakers;
    const char* name;
    int32_t speakerCount;
};

// Null when no layout has the id.
const Layout* Find(int32_t id);
// The id field and the name of row `index`; -1 and null beyond the table.
int32_t LayoutId(int32_t index);
const char* LayoutName(int32_t index);
// The label of a speaker's role; null when no layout has the id or the
// speaker is not one of its channels.
const char* SpeakerLabel(int32_t layoutId, int32_t speaker);
// "LF", "L", "R" ... for roles 1 to 19, "?" for any other.
const char* SpeakerTypeLabel(int32_t role);

} // namespace surround_layouts
