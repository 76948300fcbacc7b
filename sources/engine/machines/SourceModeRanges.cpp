#include "engine/machines/SourceModeRanges.h"

// Nothing to set: no source mode reads these ranges yet.
void SetSourceModeRanges() {}
