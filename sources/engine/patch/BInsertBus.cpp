#include "engine/patch/BInsertBus.h"

#include "engine/memory/SampleMemory.h"
#include "formats/files/BAppSettings.h"
#include "formats/serialization/BSerError.h"

#include <string>

BInsertBus::BInsertBus() = default;

BInsertBus::~BInsertBus()
{
    for (BModuleSlot& slot : pendingEffectInstances)
        slot.Release();
    for (BModuleSlot& slot : effectInstances)
        slot.Release();
}

bool BInsertBus::Attach(BProgram* program, int32_t busIndex)
{
    if (!IsValidBusIndex(busIndex))
        return false;
    owner = program;
    index = busIndex;
    threadBuffers.SetAllocator(GetGlobalEnginePool());
    if (threadBuffers.Resize(BAppSettings::Get().GetProcessingThreadCount()) == kMemOK) {
        for (int32_t t = 0; t < threadBuffers.GetCount(); ++t)
            threadBuffers[t].SetFrameCount(kFramesPerBuffer);
        hasThreadBuffers = 1;
    } else {
        hasThreadBuffers = 0;
    }
    runState = 0;
    activeVoices = 0;
    mixState = 0;
    renderPosition = 0;
    tailPosition = 0;
    chainLock.exchange(0);
    lastRenderedThread = -1;
    Reset();
    return true;
}

void BInsertBus::Reset()
{
    output = -1;
    name = "Bus " + std::to_string(index + 1);
    volume = index >= 0 ? 1.0f : 0.5f;
    pan = 0.0f;
    currentVolume = volume;
    currentPan = pan;
}

void BInsertBus::ReadMainSection(OV::GP::Stream&, uint16_t version, PatchStreamContext*)
{
    if (version != 1 && version != 16 && version != 17)
        throw SER::BUnknownVersion();
}

void BInsertBus::ReadExtraSection(OV::GP::Stream&, uint16_t, PatchStreamContext*)
{
    throw SER::BStreamBadRead();
}

void BInsertBus::ReadChildSection(OV::GP::Stream&, uint16_t, PatchStreamContext*)
{
    throw SER::BStreamBadRead();
}

void BInsertBus::WriteExtraSection(OV::GP::Stream&, PatchStreamContext*)
{
    throw SER::BStreamBadWrite();
}

void BInsertBus::WriteChildSection(OV::GP::Stream&, PatchStreamContext*)
{
    throw SER::BStreamBadWrite();
}
