#pragma once
// The classes of modulation target ids (the model's own header) and the
// processing-side answers that go with them: whether a zone's sample is in
// memory, and which output a slot's stored output reference names.

#include "engine/parameters/ModulationTargetIds.h"
