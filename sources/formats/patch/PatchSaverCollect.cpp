// The savers' further files (impulse responses and wallpapers) and the
// compressed copies of samples.

#include "formats/patch/PatchSaver.h"
#include "formats/patch/SampleWriting.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/patch/SampleFileReader.h"
#include "engine/patch/SampleFileWriter.h"
#include "formats/codec/BCompressedSampleWriter.h"
#include "formats/files/BFile.h"
#include "formats/files/BFilePathOps.h"
#include "formats/files/BMonolith.h"
#include "formats/serialization/PatchStreamContext.h"
#include "gp/MemoryStream.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The frames of a plain sample file, read whole and handed to the encoder one
// channel at a time.
class SampleFileFrames : public BCompressedSampleSource {
public:
    // 0, or the reader's status (5 for a file without a plain reader, 4 when
    // the sample is too long to encode). `type` is the stored file type; an
    // unknown one is taken from the extension.
    int32_t Load(const BPath& path, int32_t type = BSample::kFileUnknown)
    {
        BFile file;
        // A file that cannot be opened gives 2, next to the codes the reader itself returns;
        // WriteCompressedCopy puts whichever number it gets into its message.
        if (file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK)
            return 2;
        if (type == BSample::kFileUnknown)
            type = BSample::GetFileKindFromExtension(path.GetExtensionUpper());
        BSampleInfo info;
        int32_t status = ReadSampleFileInfo(info, file, type, nullptr);
        if (status != 0)
            return status;
        // Tested before the buffer is sized, so the multiplication below sees no negative count
        // and at most kMaxFrames frames. A count of zero passes and gives an empty source.
        if (info.channelCount < 1 || info.frameCount < 0 || info.frameCount > BCompressedSampleWriter::kMaxFrames)
            return 4;
        channels_ = info.channelCount;
        rate_ = info.sampleRate;
        // Format code 0 stands for float samples; WriteSampleFile turns this flag back into 0 when
        // it picks the format of its WAV copy.
        isFloat_ = info.formatCode == 0;
        bits_ = GetPlainSampleFormatBits(info.formatCode);
        if (bits_ < 16) // the format keeps at least 16 bits
            bits_ = 16;
        // Sized for the frames the header announces, with channels interleaved: 1000 stereo frames
        // take 2000 floats.
        data_.assign(static_cast<size_t>(info.frameCount) * static_cast<size_t>(channels_), 0.0f);
        int64_t got = 0;
        status = ReadSampleFramesAsFloat(info, file, data_.data(), info.frameCount, &got);
        if (status != 0)
            return status;
        // Takes the count really read, not the header's. If 900 of 1000 frames arrive, the 100
        // zeroed ones at the end of the buffer stay out of reach of ReadFrames and out of a
        // written copy.
        frames_ = got;
        return 0;
    }

    int32_t GetChannelCount() const override { return channels_; }
    int64_t GetFrameCount() const override { return frames_; }
    int32_t GetSampleRate() const override { return rate_; }
    int32_t GetBitDepth() const override { return bits_; }
    bool IsFloat() const override { return isFloat_; }
    // Points into data_, so it holds only while this object lives and Load is not called again.
    const float* Interleaved() const { return data_.data(); }
    bool ReadFrames(int64_t first, int64_t end, int32_t channel, float* out) const override
    {
        // The end is exclusive and may equal frames_; first == end succeeds and writes nothing.
        // The caller's buffer needs room for end - first floats.
        if (first < 0 || end > frames_ || first > end || channel < 0 || channel >= channels_)
            return false;
        // Picks one channel out of the interleaved data: channel 1 of a stereo file at frame 3 is
        // element 3 * 2 + 1 = 7.
        for (int64_t f = first; f < end; ++f)
            *out++ = data_[static_cast<size_t>(f * channels_ + channel)];
        return true;
    }

private:
    std::vector<float> data_;
    int64_t frames_ = 0;
    int32_t channels_ = 0;
    int32_t rate_ = 0;
    int32_t bits_ = 16;
    bool isFloat_ = false;
};

// The path a convolution block's chunk names.
BPath* WrittenIrPath(BParFXIRC& irc)
{
    // The alternative path wins whenever it is set. The result points into the block itself
    // because FurtherFileGuard later overwrites this very field and puts it back.
    return irc.alternativePath.IsEmpty() ? &irc.impulseResponse : &irc.alternativePath;
}

} // namespace

// --- Further files ----------------------------------------------------------------

void PatchSaver::CollectFurtherFiles()
{
    // Cleared ahead of the early returns, so that no entry of an earlier collect survives, nor its
    // pointers into blocks and programs.
    impulseResponses_.clear();
    wallpapers_.clear();
    if (settings_.engine == nullptr || FaceOf(settings_.engine)->GetRack() == nullptr)
        return;

    // Every file the saved objects refer to, as a throwaway write lists them.
    std::vector<BPath> referenced;
    {
        auto context = PatchStreamContext::ForWriting(settings_.engine, BPath(), 0, 0,
                                                      PatchStreamContext::kPathUnchanged);
        OV::GP::MemoryStream scratch;
        // If the scratch stream does not open, the list stays empty and no impulse response is
        // collected. Wallpapers do not depend on it.
        if (scratch.open(OV::GP::kModeUpdate, 64 * 1024, 1.0f)) {
            // An exception from the trial write ends here and does not fail the save; the effect
            // is the same as that of a scratch stream that did not open.
            try {
                WriteObjects(scratch, *context);
                referenced = context->GetReferencedFiles();
            } catch (const std::exception&) {
                referenced.clear();
            }
        }
    }
    auto isReferenced = [&](const BPath& path) {
        for (const BPath& r : referenced)
            if (r.IsEqual(path, false))
                return true;
        return false;
    };

    // Names inside one folder of a monolith are compared without case.
    std::set<std::string> names;
    // Seeded with the sample names and then used for both lists, because with keepFolderStructure
    // the impulse responses and wallpapers are written straight into the samples folder.
    for (const SampleEntry& entry : samples_)
        names.insert(BMonolith::FoldNameCase(entry.name));
    auto distinctName = [&](const BPath& path) {
        const std::string name = PatchSaver::LastName(path);
        return FreeSampleName(name.empty() ? std::string("file") : name, names);
    };
    // One source makes one entry however many objects name it: three blocks with the same impulse
    // response give one copy and three refs. The refs point at fields of live objects, which must
    // therefore outlast the lists' use.
    auto add = [&](std::vector<FurtherFileEntry>& list, const BPath& path, BPath* ref) {
        for (FurtherFileEntry& entry : list) {
            if (entry.source.IsEqual(path, false)) {
                if (ref != nullptr)
                    entry.refs.push_back(ref);
                return;
            }
        }
        const int64_t size = GetFileSizeOfPath(path, false);
        if (size < 0)
            return; // a missing file stays referenced as it is
        FurtherFileEntry entry;
        entry.source = path;
        entry.size = static_cast<uint64_t>(size);
        entry.name = distinctName(path);
        if (ref != nullptr)
            entry.refs.push_back(ref);
        list.push_back(std::move(entry));
    };

    const std::vector<BProgram*> programs = CollectPrograms();
    // Without a target the folder stays empty, the prefix test on the wallpapers is skipped, and
    // they are collected wherever they lie.
    const BPath targetFolder = settings_.target.IsEmpty() ? BPath() : settings_.target.GetFolder();
    if (settings_.useSampleMap)
        return; // a batch collect has placed these files itself
    for (BProgram* program : programs) {
        program->ForEachConvolution([&](BParFXIRC& irc) {
            BPath* path = WrittenIrPath(irc);
            // Relative paths are left as they are, and so is a path that the trial write did not
            // list.
            if (!path->IsEmpty() && path->IsAbsolute() && isReferenced(*path))
                add(impulseResponses_, *path, path);
        });
    }
    if (kind_ == kKindGroup)
        return; // a group file carries no instrument settings
    for (BProgram* program : programs) {
        const BPath& wallpaper = program->wallpaperFile;
        if (wallpaper.IsEmpty() || !wallpaper.IsAbsolute())
            continue;
        if (!targetFolder.IsEmpty() && wallpaper.StartsWith(targetFolder, false))
            continue; // reachable from the patch as it is
        add(wallpapers_, wallpaper, &program->wallpaperFile);
    }
}

// Runs after CollectFurtherFiles, whose lists it copies to disk, and before a FurtherFileGuard,
// which needs the written path noted in each entry. New files and folders are reported as they
// appear, so the two output lists are also filled up to the point of a failure.
bool PatchSaver::WriteFurtherFiles(const std::filesystem::path& samplesFolder, std::vector<std::filesystem::path>& written,
                                   std::vector<std::filesystem::path>& createdFolders)
{
    auto writeList = [&](std::vector<FurtherFileEntry>& list, const char* subfolder) {
        if (list.empty())
            return true;
        const fs::path folder = settings_.keepFolderStructure ? samplesFolder : samplesFolder / subfolder;
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            if (!fs::create_directories(folder, ec) || ec) {
                Fail("cannot create " + folder.string());
                return false;
            }
            createdFolders.push_back(folder);
        }
        for (FurtherFileEntry& entry : list) {
            fs::path source;
            if (!entry.source.ToFileSystemPath(source)) {
                Fail("cannot read " + entry.source.ToString());
                return false;
            }
            const fs::path target = folder / entry.name;
            entry.written = BPath::FromFileSystemPath(target);
            // The source can already be the target, for example when saving again in place. It is
            // not copied onto itself, yet the entry keeps its written path, so references still
            // move to it. A target that does not exist compares as false, and the copy goes ahead.
            if (fs::equivalent(source, target, ec))
                continue;
            // Has to be asked before the copy, after which the target exists in either case. A
            // file that was merely replaced is not reported as written.
            const bool existed = fs::exists(target, ec);
            std::string error;
            if (!PatchSaver::CopyFileReplacing(source, target, error)) {
                Fail(error);
                return false;
            }
            if (!existed)
                written.push_back(target);
        }
        return true;
    };
    // Impulse responses go first; if one fails, the wallpapers are not attempted.
    return writeList(impulseResponses_, "IR Samples") && writeList(wallpapers_, "Wallpaper");
}

// Adds up the sizes noted while collecting, without going to the disk again. A shared file counts
// once: three blocks on one 2 MB file add 2 MB.
uint64_t PatchSaver::GetFurtherFilesSize() const
{
    uint64_t total = 0;
    for (const std::vector<FurtherFileEntry>* list : {&impulseResponses_, &wallpapers_})
        for (const FurtherFileEntry& entry : *list)
            total += entry.size;
    return total;
}

// While the guard lives, the engine's own objects name the copies, so whatever is serialized in
// that time stores the new paths.
PatchSaver::FurtherFileGuard::FurtherFileGuard(PatchSaver& saver)
{
    for (std::vector<FurtherFileEntry>* list : {&saver.impulseResponses_, &saver.wallpapers_}) {
        for (const FurtherFileEntry& entry : *list) {
            // No written path means WriteFurtherFiles did not get to this entry, so its references
            // stay on the source.
            if (entry.written.IsEmpty())
                continue;
            for (BPath* ref : entry.refs) {
                originals_.emplace_back(ref, *ref);
                *ref = entry.written;
            }
        }
    }
}

PatchSaver::FurtherFileGuard::~FurtherFileGuard()
{
    // Goes backwards so that a field listed twice ends with its first value: saved once as A and
    // then as the copy C, it gets C back first and A last.
    for (auto it = originals_.rbegin(); it != originals_.rend(); ++it)
        *it->first = it->second;
}

// --- Compressed copies -------------------------------------------------------------

bool PatchSaver::WriteCompressedCopy(const BPath& source, const std::filesystem::path& target, std::string& error)
{
    SampleFileFrames frames;
    // No type is passed, so the extension decides how the source is read; the plain copy in
    // WriteSampleFile passes the sample's stored type instead.
    const int32_t status = frames.Load(source);
    if (status != 0) {
        error = "cannot read " + source.ToString() + " (" + std::to_string(status) + ")";
        return false;
    }
    BCompressedSampleWriter encoder;
    // Comes before the temporary file is created, so a sample the encoder refuses leaves nothing
    // on disk.
    if (encoder.Prepare(frames) != 0) {
        error = "cannot encode " + source.ToString();
        return false;
    }
    // Written beside the target and renamed over it, as every file of a save.
    fs::path temp = target;
    temp += kTempSuffix;
    std::error_code ec;
    {
        BFile out;
        if (out.Open(BPath::FromFileSystemPath(temp), true, true, BFileBase::kAnyType, nullptr, nullptr) != kFileOK) {
            error = "cannot create " + temp.string();
            return false;
        }
        const int32_t written = encoder.Write(out);
        // Closed whatever Write returned, so the file is not still open when it is removed. An
        // error on closing counts as a failed write, since buffered data may reach the disk only
        // then.
        const int32_t closed = out.Close();
        if (written != 0 || closed != kFileOK) {
            error = "cannot write " + temp.string();
            fs::remove(temp, ec);
            return false;
        }
    }
    return RenameOver(temp, target, error);
}

std::shared_ptr<BSampleInfo> PatchSaver::ReadCompressedRecord(const std::filesystem::path& path, std::string& error)
{
    BFile file;
    auto info = std::make_shared<BSampleInfo>();
    // The type is given as compressed, so the extension plays no part. Either failure yields null
    // with the error text set.
    if (file.Open(BPath::FromFileSystemPath(path), false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK ||
        ReadSampleFileInfo(*info, file, BSample::kFileCompressed, nullptr) != 0) {
        error = "cannot read back " + path.string();
        return nullptr;
    }
    // Only the values travel with the patch; the table goes back to its pool.
    info->ReleaseBlockOffsets();
    return info;
}

bool WriteSampleFile(const BSample& sample, const BPath& target, bool compress, bool useSampleMap)
{
    if (useSampleMap && target.Exists())
        return true; // a batch keeps what an earlier run wrote
    fs::path file;
    if (!target.ToFileSystemPath(file))
        return false;
    std::string error;
    if (compress)
        return PatchSaver::WriteCompressedCopy(sample.path, file, error);
    SampleFileFrames frames;
    if (frames.Load(sample.path, sample.sampleType) != 0)
        return false;
    const int32_t bits = frames.GetBitDepth();
    // Maps depth to format code: float is 0, 16 bits 2, 24 bits 3 and 32 bits 4. Load has already
    // raised the depth to at least 16, so a 12-bit source is stored with code 2.
    const int32_t format = frames.IsFloat() ? 0 : bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 24 ? 3 : 4;
    fs::path temp = file;
    temp += PatchSaver::kTempSuffix;
    std::error_code ec;
    {
        BFile out;
        if (out.Open(BPath::FromFileSystemPath(temp), true, true, BFileBase::kAnyType, nullptr, nullptr) != kFileOK)
            return false;
        const int32_t written = WriteWavFile(out, frames.Interleaved(), frames.GetChannelCount(),
                                             frames.GetFrameCount(), frames.GetSampleRate(), format,
                                             sample.info.rootKey);
        // Close stands first in the condition so that it also runs after a failed write; the other
        // way round, the file would still be open at the removal.
        if (out.Close() != kFileOK || written != 0) {
            fs::remove(temp, ec);
            return false;
        }
    }
    return PatchSaver::RenameOver(temp, file, error);
}
