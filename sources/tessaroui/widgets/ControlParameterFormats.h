#pragma once
// Which engine parameter a control of a panel's form edits, and the extra
// number that gives a knob its tempo menu.

#include <cstdint>

struct ControlParameterFormat {
    int32_t parameterId = 0;
    int32_t extra = 0;
};

// {0, 0} for a pair the table does not hold. The table of the panels' forms
// is filled with the panels; until then every pair answers {0, 0}.
ControlParameterFormat LookupControlParameterFormat(int32_t formTypeId, int32_t controlId);
