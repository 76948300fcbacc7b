#pragma once
// The sample editor's file access, installed into the engine: sample files
// and clipboard WAV images read whole into a plain in-memory sample, edited
// copies written as WAV under a temporary name and renamed once whole.

#include <cstdint>

class BFileBase;
class BLoopArray;
class BSample;

void InstallSampleEditIO();

// Reads the sample file of `type` (0 WAV, 1 AIFF, 4 SND) standing at its start
// into `copy`, whose data is replaced, and its loops into `fileLoops` when
// given; false when it cannot be read.
bool ReadSampleForEditing(BFileBase& file, int32_t type, BSample& copy, BLoopArray* fileLoops = nullptr);
