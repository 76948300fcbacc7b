/*
 * Reads slice positions and tempo from loop files, with the reader chosen by the upper-case
 * extension. The WAV and AIFF readers work in two stages: slices first, then the chunks that yield
 * the tempo, and each stage sets its own flag when it completes. A failure returns early, so the
 * flags alone tell how far a reader got. ReadLoopFileInfo reports a kind only when both flags are
 * set, whereas a direct caller of a reader may get slices without a tempo.
 */
#include "engine/patch/LoopFileInfo.h"

#include "engine/patch/SampleChunkSearch.h"
#include "engine/patch/SampleFileReader.h"
#include "engine/patch/ZeroXGrid.h"
#include "formats/files/BFile.h"
#include "formats/files/BPath.h"
#include "gp/ByteOrder.h"
#include "formats/files/AudioFileProbes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

constexpr int64_t kStrcHeaderBytes = 8;
// Also sizes the record buffer in ReadSliceRecords, so it must not fall below kTrnsRecordBytes.
constexpr int64_t kStrcRecordBytes = 32;
constexpr int64_t kAcidBytes = 24;
constexpr int64_t kFmtFieldBytes = 16;  // up to bits per sample at offset 14
// The record count at offset 72 takes the last four of these bytes.
constexpr int64_t kTrnsHeaderBytes = 76;
constexpr int64_t kTrnsRecordBytes = 24;
constexpr int64_t kBascBytes = 16;
// Ends with the ten-byte sample rate that starts at offset 8.
constexpr int64_t kCommBytes = 18;

// A chunk of at least `bytes` bytes, its first `bytes` read into `out`.
bool ReadChunkStart(BFileBase& file, int64_t begin, int64_t end, const char (&id)[5], bool bigEndian, int64_t bytes,
                    uint8_t* out, SampleChunk& chunk)
{
    // The size is tested before the read, so a short chunk never fills `out` with bytes of
    // whatever follows it. `out` must have room for `bytes` bytes.
    return FindSampleChunk(file, begin, end, id, bigEndian, bigEndian, chunk) && chunk.size >= bytes &&
           ReadFileAt(file, chunk.dataPos, out, uint64_t(bytes));
}

// `count` records of `recordBytes` after a header of `headerBytes`, the
// position a 32-bit field at `fieldOffset` of each. A count the chunk cannot
// hold is refused before anything is read.
bool ReadSliceRecords(BFileBase& file, const SampleChunk& chunk, int64_t headerBytes, uint32_t count,
                      int64_t recordBytes, int64_t fieldOffset, bool bigEndian, LoopFileInfo& info)
{
    // Dividing the room avoids trusting a count from the file: a "strc" chunk of 72 bytes has (72
    // - 8) / 32 = 2 records, so a count of 3 is refused. This also bounds the reserve below.
    if (int64_t(count) > (chunk.size - headerBytes) / recordBytes)
        return false;
    info.slices.reserve(count);
    uint8_t record[kStrcRecordBytes];
    for (uint32_t k = 0; k < count; ++k) {
        if (!ReadFileAt(file, chunk.dataPos + headerBytes + int64_t(k) * recordBytes, record, uint64_t(recordBytes))) {
            // Records read so far are dropped, so a failure never leaves a partial list behind.
            info.slices.clear();
            return false;
        }
        const uint32_t frame = bigEndian ? OV::GP::loadBE32(record + fieldOffset) : OV::GP::loadLE32(record + fieldOffset);
        info.slices.push_back({static_cast<int32_t>(frame), static_cast<float>(frame)});
    }
    // The file may hold its records in any order, but LoopFileInfo promises ascending frames.
    // Duplicates stay.
    std::sort(info.slices.begin(), info.slices.end(),
              [](const LoopFileInfo::Slice& a, const LoopFileInfo::Slice& b) { return a.frame < b.frame; });
    return true;
}

bool OpenForReading(BFile& file, const BPath& path)
{
    return file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) == kFileOK;
}

} // namespace

void ReadWavLoopInfo(const BPath& path, LoopFileInfo& info)
{
    // Cleared before the file is opened, so that a failed open cannot leave the results of an
    // earlier file.
    info.ClearRead();
    BFile file;
    int64_t begin = 0, end = 0;
    if (!OpenForReading(file, path) || !FindSampleForm(file, 0, "RIFF", "WAVE", false, begin, end))
        return;
    SampleChunk strc;
    uint8_t header[kStrcHeaderBytes];
    if (!ReadChunkStart(file, begin, end, "strc", false, kStrcHeaderBytes, header, strc))
        return;
    // The position is the last field of the record: offset 28 plus four bytes makes the full 32.
    if (!ReadSliceRecords(file, strc, kStrcHeaderBytes, OV::GP::loadLE32(header + 4), kStrcRecordBytes, 28, false, info))
        return;
    // Set before the tempo is tried: a file without an "acid" chunk keeps its slices.
    info.slicesRead = true;

    SampleChunk acid, fmt, data;
    uint8_t acidBytes[kAcidBytes];
    uint8_t format[kFmtFieldBytes];
    if (!ReadChunkStart(file, begin, end, "acid", false, kAcidBytes, acidBytes, acid) ||
        !ReadChunkStart(file, begin, end, "fmt ", false, kFmtFieldBytes, format, fmt) ||
        !FindSampleChunk(file, begin, end, "data", false, false, data) || data.size <= 0)
        return;
    // Stored ahead of the checks below, so the signature may be new even when tempoRead stays
    // false.
    info.signature1 = OV::GP::loadLE16(acidBytes + 16);
    info.signature2 = OV::GP::loadLE16(acidBytes + 18);
    const int64_t channels = OV::GP::loadLE16(format + 2);
    const uint32_t rate = OV::GP::loadLE32(format + 4);
    // Whole bytes only: 16 bits give 2, and fewer than 8 bits give 0, which is refused below
    // before it can become a divisor.
    const int64_t bytesPerSample = OV::GP::loadLE16(format + 14) / 8;
    if (channels == 0 || bytesPerSample == 0 || rate == 0)
        return;
    const int64_t frames = data.size / channels / bytesPerSample;
    // No frames gives no tempo rather than x/0.
    if (frames <= 0 || frames > INT32_MAX)
        return;
    info.frames = static_cast<int32_t>(frames);
    info.beats = static_cast<int32_t>(OV::GP::loadLE32(acidBytes + 12));
    // 705600 data bytes in 16-bit stereo are 176400 frames; at 44100 Hz with 8 beats that makes 8
    // * 60 * 44100 / 176400 = 120.
    info.tempo = double(uint32_t(info.beats)) * 60.0 * double(rate) / double(frames);
    info.tempoRead = true;
}

void ReadAiffLoopInfo(const BPath& path, LoopFileInfo& info)
{
    info.ClearRead();
    BFile file;
    int64_t begin = 0, end = 0;
    if (!OpenForReading(file, path) || !FindSampleForm(file, 0, "FORM", "AIFF", true, begin, end))
        return;
    SampleChunk trns;
    uint8_t header[kTrnsHeaderBytes];
    if (!ReadChunkStart(file, begin, end, "trns", true, kTrnsHeaderBytes, header, trns))
        return;
    if (!ReadSliceRecords(file, trns, kTrnsHeaderBytes, OV::GP::loadBE32(header + 72), kTrnsRecordBytes, 4, true, info))
        return;
    info.slicesRead = true;

    SampleChunk basc, comm;
    uint8_t bascBytes[kBascBytes];
    uint8_t common[kCommBytes];
    if (!ReadChunkStart(file, begin, end, "basc", true, kBascBytes, bascBytes, basc) ||
        !ReadChunkStart(file, begin, end, "COMM", true, kCommBytes, common, comm))
        return;
    // Beats and signature are stored even if the frame count or rate is then refused; tempoRead
    // tells whether the set is complete.
    info.beats = static_cast<int32_t>(OV::GP::loadBE32(bascBytes + 4));
    info.signature1 = OV::GP::loadBE16(bascBytes + 12);
    info.signature2 = OV::GP::loadBE16(bascBytes + 14);
    const uint32_t frames = OV::GP::loadBE32(common + 2);
    // AIFF stores the rate as an 80-bit extended float, which no native integer load covers.
    const double rate = ExtendedToDouble(common + 8);
    // A frame count of 0 or a rate of infinity (exponent 32767) would give no
    // number for the tempo.
    if (frames == 0 || frames > INT32_MAX || !std::isfinite(rate) || !(rate > 0.0))
        return;
    info.frames = static_cast<int32_t>(frames);
    // Rounded to two decimals, unlike the WAV tempo: 8 beats at 44100 Hz over 176000 frames give
    // 12027.27 hundredths, truncated after adding 0.5 to 12027, hence 120.27.
    info.tempo = std::trunc(double(uint32_t(info.beats)) * rate * 6000.0 / double(frames) + 0.5) * 0.01;
    info.tempoRead = true;
}

int32_t ReadLoopFileInfo(const BPath& path, LoopFileInfo& info)
{
    // Holds `info` by reference, so it must be called after the reader has set the flags.
    const auto complete = [&info](int32_t kind) { return info.slicesRead && info.tempoRead ? kind : kLoopFileNone; };
    const std::string extension = path.GetExtensionUpper();
    // Each reader checks the file's form itself: content of another kind
    // reads nothing, whatever the extension says.
    if (extension == "ZGR") {
        std::filesystem::path grid, wav;
        if (!path.ToFileSystemPath(grid) || grid.empty()) {
            // No reader runs on this path, so the old results are cleared here.
            info.ClearRead();
            return kLoopFileNone;
        }
        ReadZeroXGrid(grid, kZeroXGridSlices, info, wav);
        return complete(kLoopFileZeroXGrid);
    }
    if (extension == "AIF" || extension == "AIFF") {
        ReadAiffLoopInfo(path, info);
        return complete(kLoopFileAiff);
    }
    if (IsRexExtension(extension)) {
        // The REX layer has no decoder on this platform: such a file is not a loop.
        info.ClearRead();
        return kLoopFileNone;
    }
    if (extension == "WAV") {
        ReadWavLoopInfo(path, info);
        return complete(kLoopFileWav);
    }
    info.ClearRead();
    return kLoopFileNone;
}
