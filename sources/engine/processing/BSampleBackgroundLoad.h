#pragma once
// The background loader's two inputs. Voices that start on a sample whose data
// is not in memory push it on a lock-free stack (the audio thread may not wait
// or allocate); pool updates queue samples whose residency must change, by
// key, under a lock. The loader thread ("BGLoading") serves both; while it
// works on a sample it holds the sample pool's shared lock, so the sample
// cannot be destroyed under it.

#include "engine/patch/BSampleLoadStack.h"
#include "engine/patch/BSampleResidencyQueue.h"

#include <cstdint>

// One pass of the background loader on the calling thread: loads every sample
// voices asked for, then serves the residency queue. The number of samples
// served.
int32_t ServeBackgroundLoads();
