/*
 * Sets up an insert bus, reads and writes its stored sections, and keeps its channel count and
 * delay rings in step with the instrument. Attach has to come first, since it gives the bus its
 * owner, index and thread buffers. The latency helpers draw on the owner's totals and count a bus
 * without an owner as having no latency. The effect instances come in pairs per slot, and where a
 * second one exists it is the one that sounds.
 */
#include "engine/patch/BInsertBus.h"

#include "engine/patch/BProgram.h"
#include "engine/units/BEffectBase.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"
#include "memory/SampleMemory.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

BInsertBus::BInsertBus() = default;

BInsertBus::~BInsertBus()
{
    for (BModuleSlot& slot : pendingEffectInstances)
        slot.Release();
    for (BModuleSlot& slot : effectInstances)
        slot.Release();
}

// The index is tested before anything is assigned, so a refused call changes nothing. Failing to
// get the thread buffers is no refusal: hasThreadBuffers becomes 0 and the call still returns
// true.
bool BInsertBus::Attach(BProgram* program, int32_t busIndex)
{
    if (!IsValidBusIndex(busIndex))
        return false;
    owner = program;
    index = busIndex;
    chain.Bind(this);
    threadBuffers.SetAllocator(GetGlobalEnginePool());
    if (threadBuffers.Resize(GetProcessingThreadCount()) == kMemOK) {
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
    createdCount = 0;
    latency = 0;
    active = 0;
    orderPending = 0;
    std::fill(std::begin(pendingCopies), std::end(pendingCopies), int8_t(-1));
    copiesWaiting.store(0, std::memory_order_relaxed);
    lastRenderedThread = -1;
    // Comes after the index is set, because the default name and volume depend on it.
    Reset();
    return true;
}

void BInsertBus::Reset()
{
    output = -1;
    // Index 0 gives "Bus 1", the main bus (-1) gives "Bus 0" and the aux bus (20) gives "Bus 21".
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

void BInsertBus::ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    if (version != 1 && version != 16 && version != 17)
        throw SER::BUnknownVersion();
    // Everything goes into locals until CheckRead has passed, so a failed read leaves the bus's
    // name, levels and output as they were. Versions 1 and 16 hold no output and get -1.
    std::string storedName = stream.readWString();
    const float storedVolume = stream.readFloat();
    const float storedPan = stream.readFloat();
    const int32_t storedOutput = version >= 17 ? stream.readInt32() : -1;
    SER::CheckRead(stream);
    name = std::move(storedName);
    volume = storedVolume;
    pan = storedPan;
    output = storedOutput;
    currentVolume = volume;
    currentPan = pan;
}

void BInsertBus::ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != 1 && version != 16 && version != 17)
        throw SER::BUnknownVersion();
    // The first stored form kept the chain as a bare object record.
    if (version == 1)
        SER::ReadSerializable(stream, effects, context);
    else
        SER::ReadChunk(stream, effects, context);
}

void BInsertBus::WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext*)
{
    stream.writeWString(name);
    stream.writeFloat(volume);
    stream.writeFloat(pan);
    stream.writeInt32(output);
}

void BInsertBus::WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    SER::WriteChunk(stream, effects, context);
}

void BInsertBus::SetChannelCount(int32_t channels)
{
    if (channels < 1 || channels > BEffectBase::kMaxChannels)
        return;
    channelCount = static_cast<uint32_t>(channels);
    for (int32_t t = 0; t < threadBuffers.GetCount(); ++t)
        threadBuffers[t].SetChannelCount(channels);
    const int32_t threads = GetProcessingThreadCount();
    for (int32_t s = 0; s < kEffectSlots; ++s) {
        auto* main = dynamic_cast<BEffectBase*>(effectInstances[s].object);
        if (main == nullptr)
            continue;
        auto* second = dynamic_cast<BEffectBase*>(pendingEffectInstances[s].object);
        // Only the sounding instance needs the process buffers, but both instances take the new
        // channel count below, so that the pair stays alike.
        BEffectBase* sounding = second != nullptr ? second : main;
        // Bus and side-chain input, and the dry path, live in the process
        // buffers: they must carry every channel the effect now processes.
        if (sounding->AcceptsBusInput() || sounding->HasSideChainInput())
            for (int32_t t = 0; t < threads; ++t)
                sounding->UseProcessBuffer(t, channels);
        main->SetChannelCount(channels);
        if (second != nullptr)
            second->SetChannelCount(channels);
    }
}

namespace insert_bus_latency {

// The latency the selector measures the chain's delays from.
int32_t BusLatencyOf(const BInsertBus& bus)
{
    // Computed in 64 bits and clamped, so an offset larger than the latency gives 0. With a
    // largest latency of 512 and an offset of 128, selector 3 gives 384 and selector -1 gives 512;
    // an offset of 600 gives -88, which becomes 0.
    const int64_t buses = bus.owner != nullptr ? bus.owner->largestEffectLatency : 0;
    const int64_t a = bus.compensationSelector >= 0 ? buses - bus.compensationOffset : buses;
    return static_cast<int32_t>(std::clamp<int64_t>(a, 0, INT32_MAX));
}

int64_t InstrumentLatencyOf(const BProgram* program)
{
    if (program == nullptr)
        return 0;
    // Widening the first term makes the whole sum 64-bit, so large terms cannot overflow an
    // int32_t.
    return int64_t{program->delayTerms[0]} + program->delayTerms[1] + program->largestEffectLatency;
}

} // namespace insert_bus_latency

void BInsertBus::UpdateLatencyBuffers(BAudioTaskQueue* queue)
{
    UpdateInsertChainLatencies(insert_bus_latency::BusLatencyOf(*this), queue);
    UpdateCompensationRing();
}

int32_t BInsertBus::UpdateCompensationRing()
{
    const int64_t instrument = insert_bus_latency::InstrumentLatencyOf(owner);
    // With delay terms 100 and 50 and a largest effect latency of 512, selector -1 asks for 662
    // frames. An instrument total of 0 or less turns the delay off for every selector.
    int64_t delay = compensationSelector == -1 ? instrument : insert_bus_latency::BusLatencyOf(*this);
    if (instrument <= 0)
        delay = 0;
    const int32_t frames = static_cast<int32_t>(std::clamp<int64_t>(delay, 0, INT32_MAX));
    const int32_t ringChannels = static_cast<int32_t>(channelCount);
    if (!delayBuffer.NeedsResize(ringChannels, frames))
        return static_cast<int32_t>(std::min<int64_t>(delayBuffer.GetSampleCount(), INT32_MAX));
    // Taken only when the ring really changes: the audio thread merely tries this lock and skips
    // its pending copies while it is held.
    BSpinCounterLock guard(lock);
    delayBuffer.SetChannelCount(ringChannels);
    delayBuffer.SetLatency(frames);
    return 0;
}
