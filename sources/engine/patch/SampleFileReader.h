#pragma once
// Reading what a plain sample file (WAV, AIFF/AIFC, SND) says about itself into
// a BSampleInfo and a loop set, and decoding its frames to 32-bit floats.
// Every failure is a SampleLoadStatus; nothing throws and nothing is shown.

#include <cstdint>

class BFileBase;
class BLoopArray;
class BSampleInfo;

enum SampleLoadStatus : int32_t {
    kSampleLoaded = 0,
    kSampleCannotOpen = 1,
    kSampleDamaged = 2,            // a required chunk is missing or a read came up short
    kSampleUnsupportedFeature = 3,
    kSampleNoMemory = 4,
    kSampleUnsupportedFormat = 5,  // not a file of the expected kind
    kSampleNotAllowed = 6,
    kSampleWrongChannels = 7,
    kSampleSpecialPath = 8,
    kSampleNotInContainer = 9,
    kSampleDataNotLoaded = 10,
};

// The loader's question text for a failed status ("%s" takes the file name);
// null for statuses that have none.
const char* GetSampleLoadStatusMessage(int32_t status);

// (bits, float, WAV 8-bit) -> format code; -1 for an unsupported combination.
int32_t SampleFormatFromBits(int32_t bits, bool isFloat, bool wav8Bit);
// Bits per sample of a plain format code (0, 1, 2, 3, 4, 21); 0 otherwise.
int32_t GetPlainSampleFormatBits(int32_t formatCode);
// 80-bit IEEE extended (big-endian bytes, as AIFF stores the rate) to double.
double ExtendedToDouble(const uint8_t bytes[10]);

// Stores the fields and marks the record valid; a negative data length is
// replaced by channels x bytes per sample x frames.
void SetSampleInfo(BSampleInfo& info, int32_t format, int32_t rate, int32_t channels, int64_t frames,
                   int64_t dataOffset, int64_t headerOffset, int32_t rootKey, float tuneFactor, bool bigEndian,
                   int64_t dataLength);

// The file stands at the start of the sample (0, or its start inside a
// container); `loops` may be null. On failure the info keeps its values.
int32_t ReadWavFileInfo(BSampleInfo& info, BFileBase& file, BLoopArray* loops);
int32_t ReadAiffFileInfo(BSampleInfo& info, BFileBase& file, BLoopArray* loops);
int32_t ReadSndFileInfo(BSampleInfo& info, BFileBase& file, BLoopArray* loops);
// Dispatch by file type (0 WAV, 1 AIFF, 4 SND); types without a reader here
// (compressed, REX, other) give 5.
int32_t ReadSampleFileInfo(BSampleInfo& info, BFileBase& file, int32_t type, BLoopArray* loops);

// Decodes up to `maxFrames` frames from the info's data offset into `out`
// (interleaved floats, channels x frames). `outFrames` gets the frames that
// the file really holds, which may be fewer than announced.
int32_t ReadSampleFramesAsFloat(const BSampleInfo& info, BFileBase& file, float* out, int64_t maxFrames,
                                int64_t* outFrames);
