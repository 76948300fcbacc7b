#pragma once
// The sample pool's reader of sample files: WAV, AIFF and SND through the
// sample file readers, and the compressed format (known by its extension),
// whose block records are kept in memory as stored. Installed once before
// anything loads samples (the load entry point and the savers do it);
// installing again changes nothing.

class BSampleFileAccess;

void InstallSamplePoolLoader();
// The installed reader, for tests that wrap it.
BSampleFileAccess& GetSamplePoolLoader();
