#pragma once
// Looks inside audio files without decoding them: for the browser's icons and
// for how the slice import reads a loop.

#include <string_view>

class BPath;

// "REX", "RCY" or "RX2" exactly; callers pass the upper-case extension.
bool IsRexExtension(std::string_view upperExtension);
// A RIFF/WAVE file with a slice chunk ("strc").
bool WavHasSliceChunk(const BPath& path);
// A FORM/AIFF file with a transient chunk ("trns").
bool AiffHasTransientChunk(const BPath& path);
// The file's first 12 bytes are "vst samples,".
bool FileStartsWithVstSamples(const BPath& path);
