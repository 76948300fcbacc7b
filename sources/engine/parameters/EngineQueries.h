#pragma once
// Small stateless questions about the instrument's objects, for the parameter
// access by id, the script built-ins, the editors and the patch readers.
// Each reads the objects it is given and changes nothing; indexes from
// outside are checked, and a question about something that is not there
// gets the neutral answer.

#include "formats/files/BPath.h"

#include <cstdint>
#include <vector>

class BBank;
class BGroup;
class BParFX;
class BParModBase;
class BProgram;
class BSample;
class BZone;

// --- Outputs -------------------------------------------------------------

// One channel of an output: its float buffer and two counts, both positive
// while the buffer is usable.
struct BOutputChannelRecord {
    float* buffer = nullptr;
    int32_t frames = 0;
    int32_t capacity = 0;
};

// The rack's output entries (16-bit channel counts, 0 or less ends the used
// entries) and one flat list of channel records per buffer set, ordered by
// entry and channel.
struct BOutputChannelTable {
    const int16_t* channelCounts = nullptr;  // 128 entries
    const BOutputChannelRecord* const* bufferSets = nullptr;
    int32_t bufferSetCount = 0;
    int32_t recordsPerSet = 0;
};

// Channel count n of an output (0 when the entry is unused or out of range)
// and its n buffers of the set in `buffers` (null for a record that is not
// usable). `buffers` must hold room for the output's channel count; at most
// `capacity` pointers are written.
int32_t GetOutputChannelBuffers(const BOutputChannelTable& table, int32_t bufferSet, int32_t output,
                                float** buffers, int32_t capacity);
// The index of the n-th used output whose channel count is the key's high
// half (n = low half), scanning until the first unused entry; `none` (0
// unless given) when there is none.
int32_t FindSlotByIdAndOccurrence(const int16_t* channelCounts, int32_t count, uint32_t key, int32_t none = 0);
// The same over the rack's output configuration.
int32_t FindSlotByIdAndOccurrence(const BBank& rack, uint32_t key, int32_t none = 0);

// --- Paths -----------------------------------------------------------------

// destination / "Instruments" / the file's folder without the source root's
// elements / the file's name.
BPath MakeCollectedInstrumentPath(const BPath& sourceRoot, const BPath& destinationRoot, const BPath& file);

// --- Loops -----------------------------------------------------------------

// What a REX loop file says about its tempo and slices.
struct BRexLoopInfo {
    struct Slice {
        int32_t sampleOffset = 0;
        float position = 0.0f;
    };
    bool valid = false;
    std::vector<Slice> slices;
    bool sliceListValid = false;
    double tempo = 0.0;        // beats per minute, in hundredths
    double sourceTempo = 0.0;
    uint32_t numerator = 0;
    uint32_t denominator = 0;
    int32_t beats = 0;
    int32_t totalLength = 0;
    int32_t bitDepth = 0;
};
// Fills the record from a REX loop file when the REX library is there;
// otherwise (and for a file the library refuses) leaves it cleared and
// returns false. The library is not part of this system.
bool ReadRexLoopInfo(const BPath& file, BRexLoopInfo& info);

// --- Samples ---------------------------------------------------------------

// Sample format codes: 8 bits 1 (8-bit flag) or 21, 16 bits 2, 24 bits 3,
// 32 bits 0 (float) or 4 (integer); -1 for anything else.
int32_t GetSampleFormatCode(int32_t bitsPerSample, bool isFloat, bool eightBitFlag);
// Bits per sample of a format code; 0 for an unknown code.
int32_t GetSampleFormatBitDepth(int32_t formatCode);
// Bytes that `count` blocks of 512 frames from `first` on occupy in the
// sample's data, cut to the blocks that exist; 0 for an invalid range.
int64_t GetSampleBlockBytes(const BSample& sample, int64_t first, int64_t count);

// --- Groups and modulation -------------------------------------------------

// The slot of group B that a write addressed to internal slot s of group A
// reaches: s when A is B; else the first enabled slot of B with a used
// target and the same modulator kind, when slot s of A is enabled and has a
// used target; -1 otherwise. The external form matches the source.
int32_t FindMatchingInternalModulator(BGroup& a, BGroup& b, int32_t slot);
int32_t FindMatchingExternalModulator(BGroup& a, BGroup& b, int32_t slot);
// One more than the largest modulator identifier of the program's groups.
int32_t NextModulatorIdentifier(BProgram& program);

// Identity codes of modulation sources and effect blocks, for matching
// modulation sources when assignments are rebuilt.
uint32_t GetModuleIdentityCodeA(int32_t kind, int32_t subIndex);
uint32_t GetModuleIdentityCodeB(int32_t kind, int32_t subIndex, int32_t extraIndex);
uint32_t GetModuleIdentityCodeC(int32_t type, bool flag);
uint32_t GetModuleIdentityCodeD(const BParFX& block);

// The phase of a quadrature oscillator (a, cosine c, b) as a fraction of a
// cycle.
float GetQuadratureOscillatorPhase(float a, float c, float b);

// The processing object of slot `index` (0..7) of a table of 16 module
// slots; with `alternate` the slot's second instance (index + 8) when it is
// there. Null when neither is.
class BSoundObj;
struct BModuleSlot;
BSoundObj* GetSlotObject(BModuleSlot (&slots)[16], int32_t index, bool alternate);

// Switches a filter slot between the filter sub-types and the graphic
// equaliser (sub-type 91): true when the block changed as asked.
bool SetEffectFilterType(BParFX& block, int32_t subType);
