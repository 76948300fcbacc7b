/*
 * Moves whole samples between WAV, AIFF or SND sources and an in-memory BSample, always through a
 * buffer of interleaved floats. ReadFile and ReadImage open their source and pass it to
 * ReadSampleForEditing, which fills the copy; WriteFile and WriteImage both go through
 * WriteFrames, which takes the values out of the copy and writes WAV. The engine reaches these
 * four through the kSampleEditIO table, which InstallSampleEditIO registers. Failures come back as
 * false.
 */
#include "formats/patch/SampleEditIO.h"

#include "engine/core/BEngineStateIO.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BSample.h"
#include "engine/patch/SampleFileReader.h"
#include "engine/patch/SampleFileWriter.h"
#include "formats/files/BFile.h"
#include "formats/files/BFileMem.h"
#include "formats/files/BStagedFile.h"
#include "formats/samples/WavKeptChunks.h"

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace sample_edit_io {

// The copy holds whole samples in memory: far beyond any sample the editor
// shows, and within what one block of sample memory can address.
constexpr int64_t kMaxEditValues = int64_t(std::numeric_limits<uint32_t>::max()) / 4;

// The copy's values interleaved as floats.
bool InterleavedValues(const BSample& copy, int64_t first, int64_t count, std::vector<float>& out)
{
    const int32_t channels = copy.info.channelCount;
    // The range must lie within the sample: with 1000 frames, 900 plus 100 passes and 900 plus 101
    // fails. A count of 0 is accepted and gives an empty buffer.
    if (first < 0 || count < 0 || first + count > copy.info.frameCount || channels < 1)
        return false;
    try {
        out.resize(size_t(count) * size_t(channels));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return copy.ReadInterleaved(first, count, out.data());
}

// WAV's 8-bit data is unsigned; 32-bit integer data was read as floats.
int32_t WavFormatOf(int32_t formatCode) { return formatCode == 21 ? 1 : formatCode; }

bool WriteFrames(BFileBase& file, const BSample& copy, int64_t first, int64_t count, const BLoopArray* loops,
                 const std::vector<uint8_t>* keptChunks)
{
    std::vector<float> values;
    if (!InterleavedValues(copy, first, count, values))
        return false;
    // A sample without a usable rate is written as 44100 Hz.
    const int32_t rate = copy.info.sampleRate > 0 ? copy.info.sampleRate : 44100;
    return WriteWavFile(file, values.data(), copy.info.channelCount, count, rate, WavFormatOf(copy.info.formatCode),
                        copy.info.rootKey, loops, keptChunks) == 0;
}

bool ReadFile(const BPath& path, BSample& copy, BLoopArray* fileLoops, std::vector<uint8_t>* keptChunks)
{
    BFile file;
    if (file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0)
        return false;
    const int32_t type = BSample::GetFileKindFromExtension(path.GetExtensionUpper());
    if (keptChunks != nullptr) {
        // The version is a WAV file: only a WAV original has chunks it can carry.
        keptChunks->clear();
        if (type == BSample::kFileWav) {
            // Collecting the chunks moves the file position, and ReadSampleForEditing expects the
            // file at its start, so the position is put back.
            const uint64_t start = file.Tell();
            *keptChunks = ReadKeptWavChunks(file);
            if (file.Seek(static_cast<int64_t>(start), kFileSeekBegin) != 0)
                return false;
        }
    }
    return ReadSampleForEditing(file, type, copy, fileLoops);
}

bool ReadImage(const uint8_t* bytes, size_t size, BSample& copy)
{
    // OpenMemory takes a 32-bit size; without this limit a 5 GiB image would be cut to 1 GiB by
    // the cast.
    if (bytes == nullptr || size == 0 || size > std::numeric_limits<uint32_t>::max())
        return false;
    BFileMem file;
    if (file.OpenMemory(bytes, uint32_t(size), false) != 0)
        return false;
    return ReadSampleForEditing(file, BSample::kFileWav, copy, nullptr);
}

bool WriteFile(const BPath& path, const BSample& copy, const BLoopArray* loops,
               const std::vector<uint8_t>* keptChunks)
{
    // A version never replaces a file: its name was free when it was chosen.
    BStagedFile staged(path, false);
    // The chain stops at the first failure, so Commit is reached only after every frame has been
    // written.
    return staged.Open() && WriteFrames(staged.File(), copy, 0, copy.info.frameCount, loops, keptChunks) && staged.Commit();
}

bool WriteImage(const BSample& copy, int64_t first, int64_t count, std::vector<uint8_t>& out)
{
    BFileMem file;
    if (file.OpenMemory(nullptr, 0, true) != 0 || !WriteFrames(file, copy, first, count, nullptr, nullptr))
        return false;
    // `out` is replaced only after a complete write; on failure the caller's bytes stay.
    out.assign(file.GetData(), file.GetData() + file.GetContentSize());
    return true;
}

const BEngineTypes::SampleEditIO kSampleEditIO{&ReadFile, &ReadImage, &WriteFile, &WriteImage};

} // namespace sample_edit_io

bool ReadSampleForEditing(BFileBase& file, int32_t type, BSample& copy, BLoopArray* fileLoops)
{
    // Emptied first, so a failed read cannot leave the loops of an earlier file behind.
    if (fileLoops != nullptr)
        fileLoops->Reset();
    BSampleInfo info;
    if (ReadSampleFileInfo(info, file, type, fileLoops) != kSampleLoaded)
        return false;
    const int32_t bits = GetPlainSampleFormatBits(info.formatCode);
    // The channel test must come before the division. Dividing the limit avoids an overflowing
    // product: the limit is 1073741823 values, so stereo may have up to 536870911 frames.
    if (bits == 0 || info.channelCount < 1 || info.frameCount < 0 ||
        info.frameCount > sample_edit_io::kMaxEditValues / info.channelCount)
        return false;
    std::vector<float> values;
    try {
        values.resize(size_t(info.frameCount) * size_t(info.channelCount));
    } catch (const std::bad_alloc&) {
        return false;
    }
    int64_t frames = 0;
    if (ReadSampleFramesAsFloat(info, file, values.data(), info.frameCount, &frames) != kSampleLoaded)
        return false;
    // `copy` is untouched until here, so the failures above leave it as it was. It is sized by the
    // frames actually read, not by the count in the header.
    if (copy.CreateEmpty(info.channelCount, bits, info.sampleRate, frames) != 0)
        return false;
    copy.info.rootKey = info.rootKey;
    copy.info.tuneFactor = info.tuneFactor;
    // The copy counts as WAV whatever kind of file it was read from.
    copy.sampleType = BSample::kFileWav;
    return copy.WriteInterleaved(0, frames, values.data());
}

void InstallSampleEditIO() { BEngineStateIO::SetSampleEditIO(&sample_edit_io::kSampleEditIO); }
