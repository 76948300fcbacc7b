// What the instrument interface asks of the engine for the host: the whole
// multi or one instrument in and out of the host's state, and the outputs.

#include "engine/core/BEngine.h"
#include "engine/core/BEngineStateIO.h"
#include "engine/core/BUndoRecorder.h"
#include "engine/core/BEngineGuards.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BPath.h"
#include "uia/InvokeInGuiThread.h"
#include "usagedata/UsageEvents.h"

int32_t BEngine::EraseMulti()
{
    EngineNotifyGuard notify(*this);
    // Stopping the whole engine ends every voice of every program; no other
    // editing thread is in any slot meanwhile.
    BProcessingLocks::SlotGuard everySlot(GetProcessingLocks(), -1);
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
    rack_->ResetToEmpty();
    // What instruments read for the old multi parked is never sent.
    BusinessAnalytics::event::instrumentLoadedEventRegistry().clear();
    UpdateUsageFlag();
    if (GetEditedProgram() >= 0)
        SetEditedProgram(-1);
    // The outputs the user set as default come back with the empty multi;
    // without a readable file the built-in ones are written as the default.
    if (outputsInitialised_ && !outputConfigurationName_.IsEmpty())
        LoadDefaultOutputConfiguration(false);
    RefreshMultiScripts();
    SetStatusText(std::string());
    return 0;
}

bool BEngine::BuildInstrumentRepository(int32_t programIndex, BOVSRepository& repository)
{
    const HostStateIO* io = BEngineStateIO::GetHostStateIO();
    BProcessingLocks::SlotGuard guard(GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex));
    return io != nullptr && GetProgram(programIndex) != nullptr &&
           io->buildInstrumentRepository(*this, programIndex, repository);
}

int32_t BEngine::LoadFromRepository(const BOVSRepository& repository)
{
    const HostStateIO* io = BEngineStateIO::GetHostStateIO();
    return io != nullptr ? io->loadFromRepository(*this, repository) : -1;
}

bool BEngine::WriteSoundContainer(OV::GP::Stream& stream)
{
    const HostStateIO* io = BEngineStateIO::GetHostStateIO();
    // The host asks from its own thread: the multi is read, and its temporary
    // samples written out, while no editing thread is in any slot and no
    // refresh recompiles the multi's scripts.
    BProcessingLocks::SlotGuard everySlot(GetProcessingLocks(), -1);
    const auto multiScripts = multiScriptGuard_.Use();
    return io != nullptr && io->writeSoundContainer(*this, stream);
}

bool BEngine::RecallProjectRepository(OV::GP::Stream& stream, bool quiet)
{
    const HostStateIO* io = BEngineStateIO::GetHostStateIO();
    return io != nullptr && engineDialogs_ != nullptr && io->recallProjectRepository(*this, stream, quiet);
}

bool BEngine::LoadMultiFromMemory(const void* data, size_t length)
{
    const HostStateIO* io = BEngineStateIO::GetHostStateIO();
    return io != nullptr && engineDialogs_ != nullptr && io->loadMultiFromMemory(*this, data, length);
}

bool BEngine::LoadMultiFromStream(OV::GP::Stream& stream)
{
    const HostStateIO* io = BEngineStateIO::GetHostStateIO();
    return io != nullptr && io->loadMulti(*this, stream);
}

void BEngine::LoadDefaultMulti()
{
    if (const HostStateIO* io = BEngineStateIO::GetHostStateIO())
        io->loadDefaultMulti(*this);
}

void BEngine::InitDefaults(const char* outputConfigurationFileName)
{
    if (defaultsInitialised_)
        return;
    defaultsInitialised_ = true;
    LoadDefaultMulti();
    // The outputs the user set as default win over those the multi stored.
    outputsInitialised_ = true;
    outputConfigurationName_ = outputConfigurationFileName;
    LoadDefaultOutputConfiguration(false);
    SetMultiName(kNewMultiName);
}

void BEngine::LoadDefaultOutputConfiguration(const char* fileName)
{
    if (outputsInitialised_)
        return;
    outputsInitialised_ = true;
    outputConfigurationName_ = fileName;
    LoadDefaultOutputConfiguration(false);
}

int32_t BEngine::SetOutputEffectType(int32_t output, int32_t slot, int32_t type, int32_t filterType)
{
    return rack_ != nullptr ? rack_->SetOutputEffectType(output, slot, type, filterType) : -1;
}
