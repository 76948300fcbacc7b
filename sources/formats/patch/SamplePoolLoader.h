#pragma once
// The sample pool's reader of sample files: WAV, AIFF and SND through the
// sample file readers, and the compressed format (known by its extension),
// whose block records are kept in memory as stored. Installed once before
// anything loads samples (the load entry point and the savers do it);
// installing again changes nothing.

#include <cstdint>

class BLoopArray;
class BPath;
class BSampleFileAccess;
class BSampleInfo;

void InstallSamplePoolLoader();
// The installed reader, for tests that wrap it.
BSampleFileAccess& GetSamplePoolLoader();
// Reads the record of the file at `path` (its type from its extension) and,
// when `loops` is given, its loops, without loading the sample: a sample
// load status.
int32_t LoadSampleFileInfo(BSampleInfo& info, const BPath& path, BLoopArray* loops);
