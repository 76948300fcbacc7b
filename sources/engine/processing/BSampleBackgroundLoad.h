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
// served. When a sample could not be loaded for lack of memory, the pass ends
// with one call of the low-memory handler and raises the low-memory flag.
int32_t ServeBackgroundLoads();

// Frees what it can for the samples still to come; runs on the loader's thread
// with no lock held. Null: nothing is freed.
using LowMemoryHandler = void (*)();
void SetLowMemoryHandler(LowMemoryHandler handler);
// Whether memory ran short since the last call; clears the flag. For the
// window, which tells the user once.
bool TakeLowMemoryFlag();
