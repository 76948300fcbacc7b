// The rack's outputs kept in a file of their own, so that they outlive a new
// multi: read (binary patch or version-2 text), repaired to four aux outputs,
// and the built-in outputs written when the default file is missing.
// Editing thread; the render is stopped while the outputs change.

#include "engine/core/BEngine.h"
#include "engine/core/BEngineStateIO.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BFile.h"
#include "formats/files/BinPatchData.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/UserFolders.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"
#include "gp/MessageBox.h"
#include "uia/BMessage.h"

#include <memory>

namespace output_file {

constexpr uint32_t kTextMagic = 0x110FA673;
constexpr int32_t kAuxOutputs = 4;

bool IsTextHeader(const uint8_t* bytes)
{
    const uint32_t asWritten = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                               uint32_t(bytes[3]) << 24;
    const uint32_t reversed = uint32_t(bytes[3]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[1]) << 16 |
                              uint32_t(bytes[0]) << 24;
    return asWritten == kTextMagic || reversed == kTextMagic;
}

// A binary output file into `target`; false, with `target` maybe half read,
// when the file is missing or damaged.
bool ReadBinaryFile(BEngine& engine, const BPath& path, BOutputConfiguration& target)
{
    BFile file;
    if (file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0)
        return false;
    BinPatchHeader header;
    OV::GP::MemoryStream body;
    if (SER::ReadPatchBody(file, header, body) != SER::kPatchReadable ||
        header.GetU16(BinPatchHeader::kOffsetKind) != kHeaderKindOutputConfiguration)
        return false;
    const uint32_t flags = header.GetU32(BinPatchHeader::kOffsetFlags);
    const int32_t libraryCode =
        (flags & BinPatchHeader::kFlagProductCode) != 0 ? header.GetU16(BinPatchHeader::kOffsetLibraryCode) : 0;
    std::unique_ptr<PatchStreamContext> context =
        PatchStreamContext::ForReading(&engine, BPath(), GetHeaderLibraryId(header), libraryCode,
                                       header.GetU32(BinPatchHeader::kOffsetAppVersion));
    try {
        SER::ReadTopLevelObject(body, target, context.get());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The outputs as they were, to put back when a read fails half-way.
class OutputSnapshot {
public:
    OutputSnapshot(BEngine& engine, BOutputConfiguration& outputs) : engine_(engine), outputs_(outputs)
    {
        if (!bytes_.open(OV::GP::kModeUpdate, 16 * 1024, 1.5f))
            return;
        bytes_.setByteOrder(OV::GP::Stream::kNativeOrder);
        auto context = PatchStreamContext::ForWriting(&engine, BPath(), 0, 0, PatchStreamContext::kPathUnchanged);
        try {
            SER::WriteChunk(bytes_, outputs, context.get());
            channels_.assign(std::begin(outputs.channelMap), std::end(outputs.channelMap));
            taken_ = true;
        } catch (const std::exception&) {
        }
    }
    void Restore()
    {
        outputs_.ResetBusSlots();
        if (!taken_)
            return;
        bytes_.storage()->seek(0, OV::GP::kSeekBegin);
        auto context = PatchStreamContext::ForReading(&engine_, BPath(), 0, 0, 0);
        try {
            SER::ReadTopLevelObject(bytes_, outputs_, context.get());
        } catch (const std::exception&) {
        }
        std::copy(channels_.begin(), channels_.end(), std::begin(outputs_.channelMap));
    }

private:
    BEngine& engine_;
    BOutputConfiguration& outputs_;
    OV::GP::MemoryStream bytes_;
    std::vector<int32_t> channels_;
    bool taken_ = false;
};

// Exactly four aux outputs: from the first aux output (entry 0 when there is
// none) four entries become aux 0..3 and every later one is emptied.
void RepairAuxOutputs(BOutputConfiguration& outputs)
{
    int32_t count = 0;
    int32_t first = -1;
    for (int32_t i = 0; i < BOutputConfiguration::kOutputCount; ++i) {
        if (outputs.partitions[i].IsAux()) {
            ++count;
            if (first < 0)
                first = i;
        }
    }
    if (count == kAuxOutputs)
        return;
    const int32_t start = first < 0 ? 0 : first;
    for (int32_t i = start; i < BOutputConfiguration::kOutputCount; ++i) {
        BOutputConfiguration::OutputPartition& output = outputs.partitions[i];
        if (i < start + kAuxOutputs) {
            output.auxIdx = int16_t(i - start);
            if (output.numChannels < 1)
                output.numChannels = 2;
        } else {
            output.ResetToEmpty();
        }
    }
}

// Unlocks the render when the load ends, however it ends.
struct ProcessingStop {
    explicit ProcessingStop(BEngine& engine) : engine(engine) { engine.LockProcessing(false); }
    ~ProcessingStop() { engine.UnlockProcessing(); }
    BEngine& engine;
};

// Empty when there is no settings folder or no file name.
BPath DefaultPath(const BPoolString& fileName)
{
    BPath path = GetLocalAppDataDefaultFolder();
    if (path.IsEmpty() || fileName.IsEmpty() || !path.Append(BPath(fileName.c_str(), false)))
        return BPath();
    return path;
}

// A version-2 text file, read by the patch layer.
bool ReadTextFile(BEngine& engine, const BPath& path)
{
    const BEngine::HostStateIO* io = BEngineStateIO::GetHostStateIO();
    return io != nullptr && io->readTextOutputConfiguration(engine, path);
}

} // namespace output_file

bool BEngine::LoadOutputConfiguration(const BPath& path, bool applyToInstruments)
{
    uint8_t head[8] = {};
    {
        BFile file;
        if (file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0)
            return false;
        if (file.Read(head, sizeof head) != sizeof head)
            return false;
    }
    const bool text = output_file::IsTextHeader(head);

    BOutputConfiguration& outputs = rack_->GetOutputConfiguration();
    output_file::ProcessingStop stop(*this);
    output_file::OutputSnapshot before(*this, outputs);
    outputs.ResetBusSlots();
    const bool read = text ? output_file::ReadTextFile(*this, path) : output_file::ReadBinaryFile(*this, path, outputs);
    if (!read) {
        before.Restore();
        rack_->UpdateOutputEffects(false, false, true, -1, -1, true);
        return false;
    }
    for (BOutputConfiguration::OutputPartition& output : outputs.partitions) {
        // The file's levels are part of what a preset restores.
        const float level = output.volume;
        output.Reset();
        output.volume = level;
        output.currentVolume = level;
        output.displayName = output.name.c_str();
    }
    output_file::RepairAuxOutputs(outputs);
    rack_->UpdateOutputEffects(false, false, true, -1, -1, true);
    if (!applyToInstruments)
        return true;
    for (int32_t s = 0; s < BBank::kSlotCount; ++s) {
        BProgramContainer* container = rack_->GetSlot(s);
        if (container == nullptr || container->GetProgramCount() == 0)
            continue;
        const BOutputConfiguration::OutputPartition* own = outputs.GetPartition(container->outputIndex);
        container->SetOutputChannel(own != nullptr && own->IsConfigured() ? container->outputIndex : 0, true);
    }
    return true;
}

void BEngine::LoadDefaultOutputConfiguration(bool applyToInstruments)
{
    BPath folder = GetLocalAppDataDefaultFolder();
    if (folder.IsEmpty() || (!folder.Exists() && folder.CreateFolders(false) != 0))
        return;
    const BPath path = output_file::DefaultPath(outputConfigurationName_);
    if (path.IsEmpty() || LoadOutputConfiguration(path, applyToInstruments))
        return;
    {
        output_file::ProcessingStop stop(*this);
        rack_->GetOutputConfiguration().ResetToDefaults();
        rack_->UpdateOutputEffects(false, false, true, -1, -1, true);
    }
    SaveOutputConfiguration(path);
}

bool BEngine::LoadOutputConfigurationFile(const BPath& path)
{
    if (!path.Exists()) {
        BMessage::ShowMessageBox("", kOutputFileNotFoundMessage, OV::GP::kIconError, OV::GP::kButtonsOK,
                                 OV::GP::kButtonOK);
        return false;
    }
    if (LoadOutputConfiguration(path, true))
        return true;
    LoadDefaultOutputConfiguration(true);
    BMessage::ShowMessageBox("", kOutputFileFailedMessage, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
    return false;
}

bool BEngine::SaveOutputConfiguration(const BPath& path)
{
    const HostStateIO* io = BEngineStateIO::GetHostStateIO();
    return io != nullptr && io->saveOutputConfiguration(*this, path);
}
