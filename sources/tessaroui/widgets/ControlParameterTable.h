#pragma once
// Which engine parameter a control of a panel's form edits: a constant table
// of (form id, control id) rows, searched in that order, and the set of forms
// that map nothing, built once at the front end's start.

#include <cstdint>

struct ControlParameter {
    int32_t parameterId = 0;
    // The unit parameter of a knob that switches units (tempo-synced times and rates).
    int32_t secondParameterId = 0;
};

// {0, 0} for a pair the table does not hold. Answers the same before the
// unmapped-form set is built.
ControlParameter LookupControlParameter(int32_t formId, int32_t controlId);

// Fills the unmapped-form set; a second call changes nothing.
// Start-up, before the first form loads.
void BuildControlParameterIndex();

// Whether the built unmapped-form set holds the form, and whether the table
// has rows for it; no form may be both.
bool IsUnmappedControlForm(int32_t formId);
bool HasControlParameterRows(int32_t formId);
