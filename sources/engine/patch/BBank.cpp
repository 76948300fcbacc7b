/*
 * Builds, empties and tears down the rack with its slots, script engines, MIDI data and output
 * buffers. The constructor allocates the owned objects, brings the rack to its empty state, and
 * then ties it and its slots to the engine and lays out the sample memory. ClearState defines what
 * empty means; ResetToEmpty wraps it in the engine's processing lock when this rack is the one the
 * engine uses. Program indexes span all slots and are split here into a slot and an entry.
 */
#include "engine/patch/BBank.h"

#include "engine/patch/BModelServices.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BMidiObject.h"
#include "engine/patch/PoolArrays.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"
#include "memory/SampleMemory.h"
#include "platform/ZeroPages.h"
#include "script/BScriptParser.h"

#include <cstring>

BBank::BBank(BModelServices* engine)
{
    // A constructor that throws gets no destructor call, so the catch block frees the slots and
    // script engines itself. Entries not yet filled are null, and deleting null does nothing. The
    // MIDI data comes last in the block and so needs no release there.
    try {
        for (BScriptParser*& scriptEngine : scriptEngines_) {
            delete scriptEngine;
            scriptEngine = new BScriptParser(engine != nullptr ? engine->GetScriptHost() : nullptr,
                                             engine != nullptr ? engine->GetScriptLexer() : nullptr);
        }
        masterTempo = BAppSettings::Get().GetMasterTempo();
        for (int32_t s = 0; s < kSlotCount; ++s) {
            slots_[s] = new BProgramContainer(engine);
            // Each slot keeps a pointer to the shared mask and its own bit, slot 3 having the
            // value 8. The 64-bit one is needed because an int could not be shifted far enough for
            // the upper slots.
            slots_[s]->SetInUseSummary(&slotsInUse_, uint64_t(1) << s);
        }
        midiObject_ = PoolNewMidiData(
            GetGlobalEnginePool(), 1, engine != nullptr ? engine->GetEnginePool() : nullptr);
    } catch (...) {
        for (BProgramContainer* slot : slots_)
            delete slot;
        for (BScriptParser* scriptEngine : scriptEngines_)
            delete scriptEngine;
        throw;
    }

    ResetToEmpty();

    SetEngine(engine);
    for (BProgramContainer* slot : slots_)
        slot->SetEngine(engine);

    const int32_t threads = GetProcessingThreadCount();
    // One thread's share is 128 x 1024 floats, or 512 KiB. The thread count must stay within
    // kMaxProcessingThreads, the number of rows in outputBuffers_.
    outputSamplesBytes_ = size_t(threads) * kOutputChannelCount * kBufferFrames * sizeof(float);
    outputSamples_ = static_cast<float*>(platform::mapZeroPages(outputSamplesBytes_));
    for (int32_t o = 0; o < kOutputChannelCount; ++o) {
        for (int32_t t = 0; t < threads; ++t) {
            BMultiChannelProcessBuffer& buffer = outputBuffers_[t][o];
            // Each thread's outputs lie side by side: thread 1, output 2 starts at (128 + 2) x
            // 1024 = 133120 floats. If the mapping failed, every buffer sizes storage of its own
            // instead.
            if (outputSamples_ != nullptr) {
                // Not the pool's: the buffer gives nothing back when it is resized or ends.
                buffer.samples = outputSamples_ + (size_t(t) * kOutputChannelCount + size_t(o)) * kBufferFrames;
                buffer.channels = 1;
                buffer.frames = kBufferFrames;
            } else {
                buffer.SetChannelCount(1);
                buffer.SetFrameCount(kBufferFrames);
            }
        }
        delayBuffers_[o].SetChannelCount(1);
        outputFlags[o] = 0;
    }
}

BBank::~BBank()
{
    // The slots go first, while the in-use mask they point to still exists; members end only after
    // this body.
    for (BProgramContainer*& slot : slots_) {
        delete slot;
        slot = nullptr;
    }
    BMidiObject::DestroyArray(GetGlobalEnginePool(), midiObject_, 1);
    midiObject_ = nullptr;
    // The buffers that point here free nothing when they end.
    platform::unmapZeroPages(outputSamples_, outputSamplesBytes_);
    for (BScriptParser*& scriptEngine : scriptEngines_) {
        delete scriptEngine;
        scriptEngine = nullptr;
    }
}

void BBank::ResetToEmpty()
{
    // A live rack changes only while the whole engine is stopped.
    BModelServices* engine = GetServices();
    if (engine == nullptr || engine->GetRack() != this) {
        ClearState();
        return;
    }
    engine->LockProcessing(false);
    // The lock must be released on failure too, or processing would stay locked after the
    // exception leaves.
    try {
        ClearState();
    } catch (...) {
        engine->UnlockProcessing();
        throw;
    }
    engine->UnlockProcessing();
}

void BBank::MakeBankSlot(int32_t slot)
{
    BProgramContainer* container = GetSlot(slot);
    // A slot holding an instrument without a stored kind is not empty either.
    if (container == nullptr || container->IsInUse())
        return;
    // The slot's channel storage is sized for its output before it plays.
    container->SetOutputChannel(container->outputIndex, true);
    // The kind is set before the summary is updated, because a bank without programs counts as in
    // use by its kind alone.
    container->slotKind = BProgramContainer::kKindBank;
    container->UpdateInUseSummary();
}

void BBank::ClearState()
{
    // The old effects are taken down before their configuration is reset, and the update
    // afterwards works from the defaults.
    ClearOutputEffects();
    outputConfiguration_.ResetToDefaults();
    UpdateOutputEffects(false, false, true, -1, -1, true);
    storedVersion = kVersion;
    for (int32_t port = 0; port < kMidiPortCount; ++port)
        for (int32_t channel = 0; channel < kMidiChannelCount; ++channel)
            midiChannelMap[port][channel] = channel;
    std::memset(slotFlags, 0, sizeof slotFlags);
    // Numbers count from 1, so slot 0 hears channel 0 and slot 63 hears channel 63. A 0 here would
    // make DispatchController accept every channel.
    for (int32_t s = 0; s < kSlotCount; ++s)
        slotNumbers[s] = static_cast<uint16_t>(s + 1);
    rackFlag = 0;
    indexes[0] = -1;
    indexes[1] = -1;
    counters[0] = 0;
    counters[1] = 0;
    flags[0] = 0;
    flags[1] = 0;
    selectedSlot = -1;
    flag = 0;
    counter = 0;

    // Tune and volume return to the settings, but masterTempo is left as it is; the constructor
    // takes it from there once.
    const BAppSettings& settings = BAppSettings::Get();
    masterTune = settings.GetMasterTuneRatio();
    masterVolume[0] = settings.GetMasterVolumeGain();
    masterVolume[1] = masterVolume[0];

    soundInfo_.clear();
    soundInfo_.soundName = "Empty Multi";
    voiceLimit_.SetDefaults(kRackVoiceLimit);
    // Relies on the aux level parameter ids being consecutive, starting at container_aux_level_0.
    for (auto& levels : slotSendLevels)
        for (int32_t i = 0; i < kAuxSendCount; ++i)
            levels[i] = ParameterDescriptorTable::GetDefault(ParameterId::container_aux_level_0 + i);
    counter2 = 0;

    for (BProgramContainer* slot : slots_)
        if (slot != nullptr)
            slot->Reset();
    scriptSlots_.Reset();
    for (BScriptParser* scriptEngine : scriptEngines_)
        if (scriptEngine != nullptr)
            scriptEngine->ResetUIControls();
    // The instruments went with their slots.
    if (BModelServices* engine = GetServices(); engine != nullptr && engine->GetRack() == this)
        engine->UpdateLatency();
}

BProgram* BBank::GetProgram(int32_t programIndex) const
{
    if (programIndex < 0 || programIndex >= kProgramIndexCount)
        return nullptr;
    // Index 300 is slot 2, entry 44. The range check comes first because a negative index would
    // reach outside slots_.
    return slots_[programIndex / kProgramsPerSlot]->GetProgram(programIndex % kProgramsPerSlot);
}

// Counts programs, not use: an empty bank has its bit in GetSlotsInUse but adds nothing here.
int32_t BBank::GetOccupiedSlotCount() const
{
    int32_t count = 0;
    for (const BProgramContainer* slot : slots_)
        count += slot != nullptr && slot->GetProgramCount() > 0 ? 1 : 0;
    return count;
}

BScriptParser* BBank::GetScriptEngine(int32_t index) const
{
    if (index < 0 || index >= kScriptEngineCount)
        return nullptr;
    return scriptEngines_[index];
}

BMultiChannelProcessBuffer* BBank::GetOutputBuffer(int32_t thread, int32_t output)
{
    // Checks against the array's bounds rather than the running thread count, so a thread index
    // above that count yields a buffer that the constructor gave no samples.
    if (thread < 0 || thread >= kMaxProcessingThreads || output < 0 || output >= kOutputChannelCount)
        return nullptr;
    return &outputBuffers_[thread][output];
}
