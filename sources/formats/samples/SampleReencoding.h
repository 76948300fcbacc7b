#pragma once
// Whether the sample writer must re-encode a sample's file rather than copy it.

class BPath;

// Decided on the upper-case extension of the sample's current file. `plainOnly`:
// the target takes only WAV, AIFF and compressed files; `compress`: the sample
// is to be stored compressed.
bool NeedsSampleReencoding(const BPath& samplePath, bool plainOnly, bool compress);
