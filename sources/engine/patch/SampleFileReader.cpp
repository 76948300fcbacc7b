/*
 * Reads the headers of several sample file formats into a BSampleInfo, optionally with their
 * loops, and decodes uncompressed frames to float. ReadSampleFileInfo picks a reader by type
 * number, and each header reader here starts at the file's current position, so that position must
 * be set first. The WAV, AIFF and SND readers do all their failing checks before touching the
 * loops or calling SetSampleInfo, so a failure leaves both outputs as they were.
 * ReadSampleFramesAsFloat then works from the filled info alone and moves the file position
 * itself.
 */
#include "engine/patch/SampleFileReader.h"

#include "engine/patch/BLoop.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/patch/SampleChunkSearch.h"
#include "formats/files/BFileBase.h"
#include "gp/ByteOrder.h"
#include "platform/RexLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// WAV and AIFF headers that declare more channels are refused as an unsupported feature.
constexpr int32_t kMaxFileChannels = 16;
// Beyond any real converter; a rate outside 1..this is a damaged header.
constexpr int64_t kMaxSampleRate = 1536000;

// The array length of 5 forces four characters plus the terminator, which is not compared. Short
// ids therefore need their trailing space, as in "fmt ".
bool IsId(const uint8_t* p, const char (&id)[5]) { return std::memcmp(p, id, 4) == 0; }

// Writes the loop into slot entry and advances entry only when that slot exists, so accepted loops
// are packed without gaps. The live start and length begin as copies of the stored ones. Callers
// keep start and length within the frame count, which they have limited to INT32_MAX, so the
// narrowing casts lose nothing.
void StoreLoop(BLoopArray& loops, int& entry, int64_t start, int64_t length, int32_t count, bool alternating,
               int32_t mode)
{
    BLoop* loop = loops.GetLoop(entry);
    if (loop == nullptr) return;
    ++entry;
    loop->start = static_cast<int32_t>(start);
    loop->length = static_cast<int32_t>(length);
    loop->liveStart = loop->start;
    loop->liveLength = loop->length;
    loop->count = count;
    loop->alternating = alternating ? 1 : 0;
    loop->mode = mode;
}

// A loop needs at least two frames of the sample after its start; one starting
// at or past the last frame would play silence or a single frame.
bool LoopStartsInSample(int64_t start, int64_t frames) { return start >= 0 && start < frames - 1; }

// The smpl loop type of a loop that plays forwards and backwards in turn. A
// zone has no backward loop (type 2): that region, as any other type, plays
// forward.
constexpr uint32_t kSmplAlternating = 1;

// The shortest loop a read keeps, once the loop is cut to the sample's end: a
// shorter one would be saved and then dropped by the next read of the WAV.
constexpr int64_t kMinLoopFrames = 4;

// The finite test matters for AIFF, whose rate can decode to infinity. A rate that passes also
// fits the later cast to int32_t.
bool IsSaneRate(double rate) { return std::isfinite(rate) && rate >= 1.0 && rate <= double(kMaxSampleRate); }

// The extensible format's sub-type: 1 PCM, 3 float, either as stored by the
// standard or with its first three fields byte-reversed; 0 for anything else.
int SubFormatKind(const uint8_t* guid)
{
    // The last eight bytes are the same in both layouts, so they are compared once before the two
    // variants of the first eight.
    static const uint8_t tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (std::memcmp(guid + 8, tail, 8) != 0) return 0;
    const uint8_t standard[8] = {0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00};
    const uint8_t swapped[8] = {0, 0, 0, 0, 0x00, 0x00, 0x00, 0x10};
    // The kind is the lowest byte of a 32-bit field: first when stored little-endian, fourth when
    // reversed. Float is therefore 03 00 00 00 00 00 10 00 or 00 00 00 03 00 00 00 10.
    for (int kind : {1, 3}) {
        uint8_t a[8];
        std::memcpy(a, standard, 8);
        a[0] = uint8_t(kind);
        uint8_t b[8];
        std::memcpy(b, swapped, 8);
        b[3] = uint8_t(kind);
        if (std::memcmp(guid, a, 8) == 0 || std::memcmp(guid, b, 8) == 0) return kind;
    }
    return 0;
}

} // namespace

// Each text holds one %s for the caller to fill. Null means the status has no message, so it must
// be tested before formatting.
const char* GetSampleLoadStatusMessage(int32_t status)
{
    switch (status) {
    case 2: return "ERROR: could not load sample (file seems to be corrupted)\n\n%s\n\nContinue loading?";
    case 3: return "ERROR: could not load sample (unsupported format feature)\n\n%s\n\nContinue loading?";
    case 4: return "ERROR: could not load sample (no big enough memory block available)\n\n%s\n\nContinue loading?";
    case 5: return "ERROR: could not load sample (unsupported format)\n\n%s\n\nContinue loading?";
    case 6: return "ERROR: could not load sample (operation not allowed here)\n\n%s\n\nContinue loading?";
    case 7: return "ERROR: could not load sample (wrong number of channels for this group)\n\n%s\n\nContinue loading?";
    default: return nullptr;
    }
}

// Returns the format code, or -1 for a width that has none, such as 12 or 20 bits. Float exists
// only with 32 bits.
int32_t SampleFormatFromBits(int32_t bits, bool isFloat, bool wav8Bit)
{
    if (isFloat) return bits == 32 ? 0 : -1;
    switch (bits) {
    // Eight-bit samples need two codes because WAV stores them unsigned (1) and AIFF signed (21);
    // the decoder treats them differently.
    case 8: return wav8Bit ? 1 : 21;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return -1;
    }
}

// The reverse of SampleFormatFromBits. Zero marks a code that is not plain PCM or float, and
// ReadSampleFramesAsFloat refuses such a code before dividing by the width.
int32_t GetPlainSampleFormatBits(int32_t formatCode)
{
    switch (formatCode) {
    case 0: return 32;
    case 1: return 8;
    case 2: return 16;
    case 3: return 24;
    case 4: return 32;
    case 21: return 8;
    default: return 0;
    }
}

// Decodes the big-endian 80-bit extended number in which AIFF stores its sample rate: a sign bit,
// 15 exponent bits and a 64-bit mantissa whose integer bit is stored.
double ExtendedToDouble(const uint8_t bytes[10])
{
    const int sign = (bytes[0] & 0x80) ? -1 : 1;
    const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) mantissa = (mantissa << 8) | bytes[2 + i];
    if (exponent == 0 && mantissa == 0) return 0.0;
    // An exponent of all ones gives infinity whatever the mantissa holds, so a not-a-number
    // pattern also ends up refused by IsSaneRate.
    if (exponent == 0x7FFF) return sign * HUGE_VAL;
    // 16383 is the exponent bias, and 63 moves the binary point behind the mantissa's top bit. For
    // 44100 the exponent is 16398 and the mantissa 0xAC44 shifted up by 48, so the power is 16398
    // - 16383 - 63 = -48 and the result 44100.
    return sign * std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
}

void SetSampleInfo(BSampleInfo& info, int32_t format, int32_t rate, int32_t channels, int64_t frames,
                   int64_t dataOffset, int64_t headerOffset, int32_t rootKey, float tuneFactor, bool bigEndian,
                   int64_t dataLength)
{
    info.formatCode = format;
    info.sampleRate = rate;
    info.channelCount = channels;
    info.frameCount = frames;
    info.dataOffset = dataOffset;
    info.headerOffset = headerOffset;
    info.rootKey = rootKey;
    info.tuneFactor = tuneFactor;
    info.bigEndian = bigEndian ? 1 : 0;
    // A negative length asks for it to be worked out: 1000 stereo frames of 24 bits give 2 * 3 *
    // 1000 = 6000 bytes. For a format code that is not plain this gives 0.
    if (dataLength < 0) dataLength = int64_t(channels) * (GetPlainSampleFormatBits(format) / 8) * frames;
    info.dataLength = dataLength;
    info.valid = 1;
}

// Works from the current file position, so a WAV stored inside a larger file can be read too. Pass
// null loops to leave loop data out.
int32_t ReadWavFileInfo(BSampleInfo& info, BFileBase& file, BLoopArray* loops)
{
    const uint64_t start = file.Tell();
    if (start == BFileBase::kInvalidPosition) return kSampleCannotOpen;
    const int64_t headerOffset = static_cast<int64_t>(start);
    int64_t begin = 0, end = 0;
    if (!FindSampleForm(file, headerOffset, "RIFF", "WAVE", false, begin, end)) return kSampleUnsupportedFormat;

    SampleChunk fmt;
    if (!FindSampleChunk(file, begin, end, "fmt ", false, false, fmt)) return kSampleDamaged;
    uint8_t format[2048] = {};
    // A longer format chunk is read only as far as the buffer goes; the fields used all lie in the
    // first 40 bytes. Fewer than 16 bytes cannot hold the basic fields.
    const int64_t fmtBytes = std::min<int64_t>(fmt.size, sizeof(format));
    if (fmtBytes < 16 || !ReadFileAt(file, fmt.dataPos, format, uint64_t(fmtBytes))) return kSampleDamaged;

    const int32_t channels = OV::GP::loadLE16(format + 2);
    if (channels < 1 || channels > kMaxFileChannels) return kSampleUnsupportedFeature;
    const uint16_t tag = OV::GP::loadLE16(format);
    bool isFloat = false;
    if (tag == 3) {
        isFloat = true;
    } else if (tag == 0xFFFE) {
        // The sub-type takes bytes 24 to 39, so a shorter chunk cannot contain it.
        if (fmtBytes < 40) return kSampleUnsupportedFeature;
        const int kind = SubFormatKind(format + 24);
        if (kind == 0) return kSampleUnsupportedFeature;
        isFloat = kind == 3;
    } else if (tag != 1) {
        return kSampleUnsupportedFeature;
    }
    const int32_t code = SampleFormatFromBits(OV::GP::loadLE16(format + 14), isFloat, true);
    if (code < 0) return kSampleUnsupportedFeature;
    const uint32_t rate = OV::GP::loadLE32(format + 4);
    if (!IsSaneRate(rate)) return kSampleUnsupportedFormat;

    SampleChunk data;
    if (!FindSampleChunk(file, begin, end, "data", false, false, data) || data.size <= 0) return kSampleDamaged;
    const int64_t bytesPerFrame = int64_t(GetPlainSampleFormatBits(code) / 8) * channels;
    // Division drops an incomplete last frame: 1003 bytes of 16-bit stereo, at 4 bytes a frame,
    // give 250 frames, and the stored data length becomes 1000.
    const int64_t frames = data.size / bytesPerFrame;
    // The upper limit also lets loop positions inside the sample fit the 32-bit loop fields.
    if (frames <= 0 || frames > INT32_MAX) return kSampleDamaged;

    // Middle C stands in when the file names no root key.
    int32_t rootKey = 60;
    SampleChunk smpl;
    uint8_t smplHeader[36];
    // 60 bytes are the 36-byte header plus one 24-byte loop record, so a chunk without room for a
    // loop is passed over, root key included. The header buffer is filled only if the two tests
    // before it succeed.
    const bool haveSmpl = FindSampleChunk(file, begin, end, "smpl", false, true, smpl) && smpl.size >= 60 &&
                          ReadFileAt(file, smpl.dataPos, smplHeader, sizeof(smplHeader));
    if (haveSmpl) {
        rootKey = static_cast<int16_t>(OV::GP::loadLE16(smplHeader + 12));
        if (loops != nullptr) {
            // Reached only with a usable smpl chunk; without one the caller's loops keep their
            // earlier contents.
            loops->Reset();
            // Counts the records the chunk has room for, so a wrong loop count in the header
            // cannot lead the loop past it: 84 bytes hold (84 - 36) / 24 = 2 records even if the
            // header claims 5.
            const int64_t held = (smpl.size - 36) / 24;
            const int64_t count = std::min<int64_t>({int64_t(OV::GP::loadLE32(smplHeader + 28)), BLoopArray::kLoopCount, held});
            int entry = 0;
            for (int64_t i = 0; i < count; ++i) {
                uint8_t record[24];
                if (!ReadFileAt(file, smpl.dataPos + 36 + i * 24, record, sizeof(record))) break;
                int64_t loopStart = OV::GP::loadLE32(record + 8);
                // The stored end is the last frame played, hence the + 1: start 100 and end 199
                // make 100 frames. An end before the start gives a length below 1, which the
                // minimum test drops.
                int64_t length = int64_t(OV::GP::loadLE32(record + 12)) - loopStart + 1;
                if (!LoopStartsInSample(loopStart, frames)) continue;
                // Cuts the loop at the sample's end: with 1000 frames, start 900 and end 1200, the
                // length goes from 301 to 100.
                if (loopStart + length >= frames) length = frames - loopStart;
                if (length < kMinLoopFrames) continue;
                // The stored count is unsigned; a loop's count is not, and past
                // 2^31 plays it means "very many" all the same.
                const uint32_t playCount = OV::GP::loadLE32(record + 20);
                StoreLoop(*loops, entry, loopStart, length, int32_t(std::min<uint32_t>(playCount, INT32_MAX)),
                          OV::GP::loadLE32(record + 4) == kSmplAlternating, BLoop::kModeUntilEnd);
            }
        }
    }
    // The tune factor stays neutral, and the length covers whole frames only.
    SetSampleInfo(info, code, static_cast<int32_t>(rate), channels, frames, data.dataPos, headerOffset, rootKey, 1.0f,
                  false, frames * bytesPerFrame);
    return kSampleLoaded;
}

namespace {

// Instrument loops refer to markers by id, not by their order in the file; the position is a frame
// number.
struct Marker {
    uint16_t id;
    int64_t position;
};

// One pass over the marker records; the name skip is its length, plus (second
// pass, `padded`) the pad byte that keeps an even-length name's text even, as
// the format's padded text asks for. Returns false
// when a record cannot be read in full.
bool ReadMarkerPass(BFileBase& file, int64_t dataPos, int64_t size, bool padded, Marker* markers, int& markerCount,
                    int64_t& remaining)
{
    uint8_t head[2];
    if (size < 2 || !ReadFileAt(file, dataPos, head, 2)) return false;
    // The limit is the size of the caller's marker array. Markers beyond it are not read, so a
    // loop that names one finds nothing.
    const int wanted = std::min<int>(OV::GP::loadBE16(head), BLoopArray::kLoopCount);
    remaining = size - 2;
    int64_t position = dataPos + 2;
    markerCount = 0;
    // Seven bytes are the fixed part of a record: a 2-byte id, a 4-byte position and the name's
    // length byte.
    while (markerCount < wanted && remaining >= 7) {
        uint8_t record[7];
        if (!ReadFileAt(file, position, record, sizeof(record))) return false;
        // Length byte and text together must be even when padded: a 4-character name takes 1 + 4 +
        // 1 bytes, a 5-character name 1 + 5 with no pad.
        const int64_t skip = int64_t(record[6]) + ((padded && (record[6] & 1) == 0) ? 1 : 0);
        // Stopping here leaves remaining above zero, which tells the caller that this way of
        // skipping names did not fit the chunk.
        if (7 + skip > remaining) break;
        markers[markerCount++] = {OV::GP::loadBE16(record), int64_t(OV::GP::loadBE32(record + 2))};
        remaining -= 7 + skip;
        position += 7 + skip;
        if (remaining == 0) break;
    }
    return true;
}

// Returns -1 for an unknown id. The search runs to the end, so the last of several markers with
// the same id counts.
int64_t MarkerFrame(const Marker* markers, int count, uint16_t id)
{
    int64_t position = -1;
    for (int i = 0; i < count; ++i) {
        if (markers[i].id == id) position = markers[i].position;
    }
    return position;
}

} // namespace

int32_t ReadAiffFileInfo(BSampleInfo& info, BFileBase& file, BLoopArray* loops)
{
    const uint64_t start = file.Tell();
    if (start == BFileBase::kInvalidPosition) return kSampleCannotOpen;
    const int64_t headerOffset = static_cast<int64_t>(start);
    int64_t begin = 0, end = 0;
    bool aifc = false;
    // Both probes seek to headerOffset themselves, so the failed first one does not disturb the
    // second.
    if (!FindSampleForm(file, headerOffset, "FORM", "AIFF", true, begin, end)) {
        if (!FindSampleForm(file, headerOffset, "FORM", "AIFC", true, begin, end)) return kSampleUnsupportedFormat;
        aifc = true;
    }

    SampleChunk comm;
    if (!FindSampleChunk(file, begin, end, "COMM", true, true, comm)) return kSampleDamaged;
    uint8_t common[22] = {};
    // AIFC adds a four-byte compression type after the 18 bytes that both forms share.
    const int64_t commBytes = aifc ? 22 : 18;
    if (comm.size < commBytes || !ReadFileAt(file, comm.dataPos, common, uint64_t(commBytes))) return kSampleDamaged;
    bool bigEndian = true;
    bool isFloat = false;
    if (aifc) {
        const uint8_t* type = common + 18;
        // Big-endian integers: the defaults set above already describe them, so the branch is
        // empty.
        if (IsId(type, "NONE") || IsId(type, "twos") || IsId(type, "in24") || IsId(type, "in32")) {
        } else if (IsId(type, "fl32") || IsId(type, "FL32")) {
            isFloat = true;
        } else if (IsId(type, "sowt") || IsId(type, "ni24") || IsId(type, "ni32")) {
            // The same plain integers with the bytes in little-endian order; only the byte order
            // flag changes.
            bigEndian = false;
        } else {
            return kSampleUnsupportedFeature;
        }
    }
    const int32_t channels = OV::GP::loadBE16(common);
    const int64_t commFrames = OV::GP::loadBE32(common + 2);
    const int32_t bits = OV::GP::loadBE16(common + 6);
    if (channels < 1 || channels > kMaxFileChannels || (isFloat && bits != 32)) return kSampleUnsupportedFeature;
    const int32_t code = SampleFormatFromBits(bits, isFloat, false);
    if (code < 0) return kSampleUnsupportedFeature;
    const double rate = ExtendedToDouble(common + 8);
    if (!IsSaneRate(rate)) return kSampleUnsupportedFormat;

    SampleChunk ssnd;
    uint8_t ssndHead[8];
    if (!FindSampleChunk(file, begin, end, "SSND", true, true, ssnd) || ssnd.size < 8 ||
        !ReadFileAt(file, ssnd.dataPos, ssndHead, sizeof(ssndHead))) {
        return kSampleDamaged;
    }
    // The offset must leave the frames inside the chunk.
    const int64_t offset = OV::GP::loadBE32(ssndHead);
    // The 8 bytes of the offset and block-size fields are not part of the space the offset may
    // cover. Without this test the frame count below could become negative.
    if (offset > ssnd.size - 8) return kSampleDamaged;
    const int64_t dataOffset = ssnd.dataPos + 8 + offset;
    const int64_t bytesPerFrame = int64_t(bits / 8) * channels;
    // Only the bytes after the offset and block-size fields hold frames.
    const int64_t frames = std::min(commFrames, (ssnd.size - 8 - offset) / bytesPerFrame);
    if (frames <= 0 || frames > INT32_MAX) return kSampleDamaged;

    int32_t rootKey = 60;
    SampleChunk inst;
    // This chunk is optional: without it the root key stays 60 and the caller's loops are left
    // alone. One that is present but too short fails the whole read.
    if (FindSampleChunk(file, begin, end, "INST", true, true, inst)) {
        uint8_t instrument[20];
        if (inst.size < 20 || !ReadFileAt(file, inst.dataPos, instrument, sizeof(instrument))) return kSampleDamaged;
        rootKey = static_cast<int8_t>(instrument[0]);
        if (loops != nullptr) {
            loops->Reset();
            SampleChunk mark;
            Marker markers[BLoopArray::kLoopCount];
            int markerCount = 0;
            // The loops are already cleared here, so an instrument chunk without usable markers
            // leaves them empty.
            bool haveMarkers = FindSampleChunk(file, begin, end, "MARK", true, true, mark);
            if (haveMarkers) {
                int64_t remaining = 0;
                // Names are first taken as unpadded. If that does not use up the chunk exactly,
                // the second pass starts over with pad bytes and replaces the markers found. Two
                // 4-character names with pads fill 2 + 12 + 12 bytes; the first pass steps 11
                // bytes instead of 12, loses its place, and the second consumes all 24.
                haveMarkers = ReadMarkerPass(file, mark.dataPos, mark.size, false, markers, markerCount, remaining);
                if (haveMarkers && remaining > 0) {
                    haveMarkers = ReadMarkerPass(file, mark.dataPos, mark.size, true, markers, markerCount, remaining);
                }
            }
            if (haveMarkers) {
                int entry = 0;
                for (int which = 0; which < 2; ++which) {
                    // Two 6-byte loop records start at bytes 8 and 14, each holding a play mode, a
                    // begin marker id and an end marker id.
                    const uint8_t* loop = instrument + 8 + which * 6;
                    const uint16_t playMode = OV::GP::loadBE16(loop);
                    if (playMode == 0) continue;
                    const int64_t loopStart = MarkerFrame(markers, markerCount, OV::GP::loadBE16(loop + 2));
                    const int64_t loopEnd = MarkerFrame(markers, markerCount, OV::GP::loadBE16(loop + 4));
                    // An end before its start would play a negative length and
                    // hang the voice; a start without room in the sample is no loop either.
                    if (loopEnd <= 4 || loopEnd <= loopStart || !LoopStartsInSample(loopStart, frames)) continue;
                    // Markers lie between frames, so the end is exclusive and nothing is added,
                    // unlike in the WAV reader: markers at 100 and 200 make 100 frames.
                    const int64_t length = std::min(loopEnd, frames) - loopStart;
                    if (length < kMinLoopFrames) continue;
                    // The first record is the sustain loop, left when the key is released; the
                    // second plays until the end. Play mode 2 alternates direction.
                    StoreLoop(*loops, entry, loopStart, length, 0, playMode == 2,
                              which == 0 ? BLoop::kModeUntilRelease : BLoop::kModeUntilEnd);
                }
            }
        }
    }
    SetSampleInfo(info, code, static_cast<int32_t>(rate), channels, frames, dataOffset, headerOffset, rootKey, 1.0f,
                  bigEndian, frames * bytesPerFrame);
    return kSampleLoaded;
}

// Reads a fixed 42-byte little-endian header instead of chunks. Width, rate and root key do not
// come from the file: SetSampleInfo gets 16 bits, 44100 and 60.
int32_t ReadSndFileInfo(BSampleInfo& info, BFileBase& file, BLoopArray* loops)
{
    const uint64_t start = file.Tell();
    if (start == BFileBase::kInvalidPosition) return kSampleCannotOpen;
    const int64_t headerOffset = static_cast<int64_t>(start);
    uint8_t header[42];
    if (!ReadFileAt(file, headerOffset, header, sizeof(header))) return kSampleDamaged;
    if (header[0] == 1 && header[1] == 1) return kSampleCannotOpen;
    if (header[21] > 1) return kSampleDamaged;
    // The byte holds the channel count less one, so after the test above the sample is mono or
    // stereo.
    const int32_t channels = header[21] + 1;
    const int64_t first = OV::GP::loadLE32(header + 22);
    const int64_t loopEnd = static_cast<int32_t>(OV::GP::loadLE32(header + 26));
    const int64_t last = OV::GP::loadLE32(header + 30);
    const int64_t loopLength = static_cast<int32_t>(OV::GP::loadLE32(header + 34));
    const int64_t bytesPerFrame = 2 * channels;
    const int64_t dataOffset = headerOffset + 42 + 2 * first;
    const int64_t fileSize = static_cast<int64_t>(file.GetSize());
    // The header's frame range must lie in the file: a last frame before the
    // first, or frames past the end, are a damaged header.
    if (last <= first || dataOffset > fileSize) return kSampleDamaged;
    // Limits the declared range to the whole frames that the file still holds after dataOffset.
    const int64_t frames = std::min(last - first, (fileSize - dataOffset) / bytesPerFrame);
    if (frames <= 0 || frames > INT32_MAX) return kSampleDamaged;
    // The signed byte counts tenths of a semitone, 120 to the octave: 120 gives a factor of 2, -60
    // about 0.707.
    const float tune = static_cast<float>(std::exp2(static_cast<int8_t>(header[20]) / 120.0));

    if (loops != nullptr) {
        // Cleared even when the header has no loop, so old loops do not survive this reader.
        loops->Reset();
        if (loopLength >= kMinLoopFrames && header[38] == 1 && frames >= kMinLoopFrames) {
            // The header gives the loop's end and length, so the start is derived, then held
            // between 0 and four frames before the end. With 1000 frames, end 1200 and length 300,
            // the start is 900 and the length is cut to 100. Since frames, loopLength and the room
            // after the start are all at least 4, the result needs no further minimum test.
            const int64_t loopStart = std::min(std::max<int64_t>(loopEnd - loopLength, 0), frames - kMinLoopFrames);
            const int64_t length = std::min(loopLength, frames - loopStart);
            int entry = 0;
            StoreLoop(*loops, entry, loopStart, length, 0, false, BLoop::kModeUntilEnd);
        }
    }
    SetSampleInfo(info, 2, 44100, channels, frames, dataOffset, headerOffset, 60, tune, false, frames * bytesPerFrame);
    return kSampleLoaded;
}

// REX loops need the outside REX library, which this platform lacks.
static int32_t ReadRexFileInfo()
{
    return platform::isRexLibraryLoaded() ? kSampleCannotOpen : kSampleUnsupportedFeature;
}

// The type number alone selects the reader; the content is not probed for other formats. An
// unknown number is reported as an unsupported format.
int32_t ReadSampleFileInfo(BSampleInfo& info, BFileBase& file, int32_t type, BLoopArray* loops)
{
    switch (type) {
    case 0: return ReadWavFileInfo(info, file, loops);
    case 1: return ReadAiffFileInfo(info, file, loops);
    case 2: return info.ReadCompressedInfo(file, loops);
    case 3: return ReadRexFileInfo();
    case 4: return ReadSndFileInfo(info, file, loops);
    default: return kSampleUnsupportedFormat;
    }
}

// Writes interleaved samples, so out needs room for maxFrames * channelCount floats. On failure
// outFrames stays 0, though part of out may already be written.
int32_t ReadSampleFramesAsFloat(const BSampleInfo& info, BFileBase& file, float* out, int64_t maxFrames,
                                int64_t* outFrames)
{
    if (outFrames != nullptr) *outFrames = 0;
    const int32_t bits = GetPlainSampleFormatBits(info.formatCode);
    if (!info.valid || bits == 0 || info.channelCount < 1) return kSampleUnsupportedFormat;
    const int64_t bytesPerSample = bits / 8;
    const int64_t bytesPerFrame = bytesPerSample * info.channelCount;
    const int64_t fileSize = static_cast<int64_t>(file.GetSize());
    if (info.dataOffset < 0 || info.dataOffset > fileSize) return kSampleDamaged;
    // The smallest of the frames described, asked for and present in the file. A negative
    // maxFrames makes the result negative and is refused on the next line.
    const int64_t frames = std::min({info.frameCount, maxFrames, (fileSize - info.dataOffset) / bytesPerFrame});
    if (frames < 0 || file.Seek(info.dataOffset, kFileSeekBegin) != 0) return kSampleDamaged;

    const bool big = info.bigEndian != 0;
    // Maps the full integer range to -1 up to just below 1: for 16 bits the factor is 1/32768, so
    // -32768 becomes -1. Float data does not use it.
    const float scale = std::ldexp(1.0f, -(bits - 1));
    uint8_t buffer[4096 * 3]; // whole samples of every width
    int64_t samplesLeft = frames * info.channelCount;
    float* target = out;
    while (samplesLeft > 0) {
        // Counts samples, not frames, so a block may end in the middle of a frame; the output is
        // continuous and the next block carries on there. A full block holds 4096 samples of 24
        // bits or 6144 of 16.
        const int64_t samples = std::min<int64_t>(samplesLeft, sizeof(buffer) / bytesPerSample);
        const uint64_t bytes = uint64_t(samples * bytesPerSample);
        if (file.Read(buffer, bytes) != bytes) return kSampleDamaged;
        for (int64_t i = 0; i < samples; ++i) {
            const uint8_t* p = buffer + i * bytesPerSample;
            switch (info.formatCode) {
            // Unsigned bytes have their zero at 128: 0 becomes -1, 128 becomes 0 and 255 about
            // 0.992.
            case 1: *target++ = (int32_t(p[0]) - 128) * scale; break;
            case 21: *target++ = int8_t(p[0]) * scale; break;
            case 2: *target++ = int16_t(big ? OV::GP::loadBE16(p) : OV::GP::loadLE16(p)) * scale; break;
            case 3: {
                // The three bytes form the low 24 bits. Shifting up by 8 and back down as a signed
                // value copies the sign bit into the top byte, so 0xFFFFFF becomes -1 and 0x800000
                // becomes -8388608, which scales to -1.
                const uint32_t u = big ? (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]
                                       : (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                *target++ = static_cast<float>(int32_t(u << 8) >> 8) * scale;
                break;
            }
            // A float keeps about 24 significant bits, so the lowest bits of large 32-bit samples
            // are rounded away.
            case 4: *target++ = static_cast<float>(int32_t(big ? OV::GP::loadBE32(p) : OV::GP::loadLE32(p))) * scale; break;
            default: {
                // Only float data gets here, since other codes were refused at the start. The
                // bytes are put in order as an integer and then copied bit for bit; values beyond
                // -1 to 1 pass unchanged.
                const uint32_t u = big ? OV::GP::loadBE32(p) : OV::GP::loadLE32(p);
                float value;
                std::memcpy(&value, &u, sizeof(value));
                *target++ = value;
                break;
            }
            }
        }
        samplesLeft -= samples;
    }
    // Reported only after every block was read in full, so a nonzero count means that all those
    // frames are in out.
    if (outFrames != nullptr) *outFrames = frames;
    return kSampleLoaded;
}
