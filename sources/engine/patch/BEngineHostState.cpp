// What the instrument interface asks of the engine for the host: the whole
// multi or one instrument in and out of the host's state, and the outputs.

#include "engine/core/BEngine.h"
#include "engine/core/BUndoRecorder.h"
#include "engine/core/BEngineGuards.h"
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
#include "uia/InvokeInGuiThread.h"

#include <atomic>
#include <memory>

namespace {

std::atomic<const BEngine::HostStateIO*> g_hostStateIO{nullptr};

// Reads the output configuration file at `path` into `target`; false, with
// `target` maybe half read, when the file is missing or damaged.
bool ReadOutputConfigurationFile(BEngine& engine, const BPath& path, BOutputConfiguration& target)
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

} // namespace

void BEngine::SetHostStateIO(const HostStateIO* io) { g_hostStateIO.store(io); }

int32_t BEngine::EraseMulti()
{
    EngineNotifyGuard notify(*this);
    // Stopping the whole engine ends every voice of every program; no other
    // editing thread is in any slot meanwhile.
    SlotGuard everySlot(*this, -1);
    EditLock lock(*this, -1);
    // Queued UI-thread jobs may name a program that goes now.
    if (OV::UIA::InvokeInGuiThread::isGuiThread())
        OV::UIA::InvokeInGuiThread::ProcessPending();
    for (int32_t s = 0; s < BBank::kSlotCount; ++s) {
        BProgramContainer* container = rack_->GetSlot(s);
        for (int32_t entry = 0; entry < BProgramContainer::kProgramCount; ++entry)
            if (container->GetProgram(entry) != nullptr)
                undo_->DropUndoHistory(s * BBank::kProgramsPerSlot + entry);
        container->ReleasePrograms();
        container->Reset();
    }
    rack_->Reset();
    UpdateUsageFlag();
    if (GetEditedProgram() >= 0)
        SetEditedProgram(-1);
    // The outputs the user set as default come back with the empty multi;
    // without a readable file the reset outputs stay.
    if (outputsInitialised_ && !outputConfigurationName_.IsEmpty()) {
        BPath path = GetLocalAppDataDefaultFolder();
        if (!path.IsEmpty() && path.Append(BPath(outputConfigurationName_.c_str(), false))) {
            auto scratch = std::make_unique<BOutputConfiguration>();
            if (ReadOutputConfigurationFile(*this, path, *scratch))
                ReadOutputConfigurationFile(*this, path, rack_->GetOutputConfiguration());
        }
    }
    RefreshMultiScripts();
    SetStatusText(std::string());
    return 0;
}

int32_t BEngine::FindSoleInstrument() const { return rack_->FindSingleInstrument(); }

bool BEngine::BuildInstrumentRepository(int32_t programIndex, BOVSRepository& repository)
{
    const HostStateIO* io = g_hostStateIO.load();
    return io != nullptr && GetProgram(programIndex) != nullptr &&
           io->buildInstrumentRepository(*this, programIndex, repository);
}

int32_t BEngine::LoadFromRepository(const BOVSRepository& repository)
{
    const HostStateIO* io = g_hostStateIO.load();
    return io != nullptr ? io->loadFromRepository(*this, repository) : -1;
}

bool BEngine::SaveMultiToStream(int32_t containerIndex, OV::GP::Stream& stream)
{
    const HostStateIO* io = g_hostStateIO.load();
    return io != nullptr && io->saveMulti(*this, containerIndex, stream);
}

bool BEngine::LoadMultiFromStream(OV::GP::Stream& stream)
{
    const HostStateIO* io = g_hostStateIO.load();
    return io != nullptr && io->loadMulti(*this, stream);
}

void BEngine::LoadDefaultOutputConfiguration(const char* fileName)
{
    if (outputsInitialised_)
        return;
    outputsInitialised_ = true;
    outputConfigurationName_ = fileName;
    BPath path = GetLocalAppDataDefaultFolder();
    if (path.IsEmpty() || !path.Append(BPath(fileName, false)))
        return;
    // Read whole into a scratch copy first: a damaged file leaves the outputs.
    auto scratch = std::make_unique<BOutputConfiguration>();
    if (!ReadOutputConfigurationFile(*this, path, *scratch))
        return;
    LockProcessing(false);
    BOutputConfiguration& outputs = rack_->GetOutputConfiguration();
    ReadOutputConfigurationFile(*this, path, outputs);
    UnlockProcessing();
}

BEngine::OutputBusInfo BEngine::GetOutputBusInfo(int32_t bus) const
{
    OutputBusInfo info;
    const BOutputConfiguration::OutputPartition* output = rack_->GetOutputConfiguration().GetPartition(bus);
    if (output == nullptr || output->numChannels <= 0) {
        info.name = "<error>";
        return info;
    }
    info.channels = output->numChannels;
    info.active = true;
    info.name = output->name;
    return info;
}
