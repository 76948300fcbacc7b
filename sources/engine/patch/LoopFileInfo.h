#pragma once
// The slice and tempo information that loops of other loop tools carry in
// extra chunks of their WAV or AIFF file. Only chunk headers and a few fields
// are read, never the audio data.

#include <cstdint>
#include <vector>

class BPath;

struct LoopFileInfo {
    struct Slice {
        int32_t frame = 0;
        float exactFrame = 0.0f;
    };

    bool slicesRead = false;
    std::vector<Slice> slices;  // ascending by frame
    bool tempoRead = false;
    double tempo = 0.0;         // beats per minute
    // WAV: (denominator, numerator) as "acid" stores them; AIFF: (numerator,
    // denominator) as "basc" does.
    int32_t signature1 = 0;
    int32_t signature2 = 0;
    int32_t beats = 0;
    int32_t frames = 0;

    // What every reader does first; the other fields keep their values.
    void ClearRead()
    {
        slices.clear();
        slicesRead = false;
        tempoRead = false;
    }
};

// What ReadLoopFileInfo found; anything but kLoopFileNone means both the
// slices and the tempo were read.
enum LoopFileKind : int32_t {
    kLoopFileNone = 0,
    kLoopFileAiff = 1,
    kLoopFileWav = 2,
    kLoopFileZeroXGrid = 3,
    kLoopFileRex = 4,
};

// Both empty the slices and clear the flags first; the result is in the flags.
// A chunk shorter than the fields read, a zero frame count, or a rate that is
// no number leaves the tempo unread.
void ReadWavLoopInfo(const BPath& path, LoopFileInfo& info);
void ReadAiffLoopInfo(const BPath& path, LoopFileInfo& info);

// The extension picks the reader: a WAV file named ".aif" is not read. A slice
// grid (".zgr") gives its slices, and its tempo once the WAV it refers to is
// found beside it.
int32_t ReadLoopFileInfo(const BPath& path, LoopFileInfo& info);
