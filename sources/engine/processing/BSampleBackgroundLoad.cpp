// Samples that a voice start finds missing go to the background loader.

#include "engine/core/BEngine.h"

bool BEngine::RequestBackgroundLoad(BSample&)
{
    // The slot's load request (RequestSlotSampleLoad) brings the sample in.
    return false;
}
