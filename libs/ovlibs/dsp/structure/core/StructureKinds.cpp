/*
 * Empties an inner structure before its base class parts are destroyed.
 */
#include "dsp/structure/core/StructureKinds.h"

namespace OV::SD {

InnerStructure::~InnerStructure() { destroyContents(); }

} // namespace OV::SD
