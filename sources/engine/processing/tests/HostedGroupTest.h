#pragma once
// A rack a host owns, with program 0 of one stereo group at unity, fed
// through the host's own entries: notes by postMidiEvent, output by
// renderBuffer in buffers of any length. Where the heard tests start.

#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/machines/TM3ResourceManager.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/units/BEffectBase.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/HostedRack.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine_test {

class HostedGroupTest : public EngineTest {
protected:
    // How the host is opened once the group is made.
    enum class Open {
        kNow,
        // The host hands the rack its own rate when it opens.
        kAtHostRate,
        // The test opens it (OpenHost) after it has set the group up.
        kLater,
    };

    void TearDown() override
    {
        ReleaseZoneSamples(program_);
        program_ = nullptr;
        host_.reset();
        samples_.clear();
        EngineTest::TearDown();
    }

    // The instrument script in slot 0 compiled; a compile error fails the test.
    void CompileScript(const std::string& text)
    {
        program_->GetScriptSlot(0)->text = text.c_str();
        program_->GetScriptSlot(0)->applyPending = true;
        rack_->RecompileScripts(program_->GetProgramIndex(), false);
        ASSERT_NE(program_->GetScriptEngine(0), nullptr);
        ASSERT_EQ(program_->GetScriptSlot(0)->compileError, "") << text;
    }

    // A new host and rack at `rate` (the old ones go first), program 0 with
    // one group, two output channels and the unity path.
    void MakeHostedGroup(float rate, Open open = Open::kNow, int32_t voices = 16)
    {
        rate_ = rate;
        rack_ = HostRack(host_, rate, voices);
        ASSERT_NE(rack_, nullptr);
        program_ = rack_->GetRack()->CreateProgram(0);
        ASSERT_NE(program_, nullptr);
        ASSERT_EQ(program_->AddGroup(), 0);
        program_->outputChannelCount = 2;
        MakeUnityPath(*rack_, *program_);
        if (open == Open::kAtHostRate) {
            host_->setInstrumentSampleRate(uint32_t(rate));
            host_->setDeviceSampleRate(uint32_t(rate));
            ASSERT_NO_FATAL_FAILURE(OpenHost());
            ASSERT_EQ(rack_->GetSampleRate(), rate);
        } else if (open == Open::kNow) {
            ASSERT_NO_FATAL_FAILURE(OpenHost());
        }
    }

    BGroup& Group() { return *program_->GetGroup(0); }

    // Further groups, each on the unity path, until the instrument has `count`.
    void AddUnityGroups(int32_t count)
    {
        for (int32_t g = program_->GetGroupCount(); g < count; ++g) {
            ASSERT_EQ(program_->AddGroup(), g);
            MakeUnityPath(*rack_, *program_, g);
        }
    }

    void OpenHost() { ASSERT_TRUE(host_->open()); }

    // A rate change as the device reports it, taken up by the rack.
    void ChangeDeviceRate(float rate)
    {
        host_->setDeviceSampleRate(uint32_t(rate));
        ASSERT_EQ(rack_->GetSampleRate(), rate);
    }

    // A sample of `signal`, kept until the test ends.
    BSamplePoolItem& NewSample(const sample_signals::Signal& signal)
    {
        samples_.push_back(std::make_unique<BSamplePoolItem>(BPath(), BSample::kFileWav));
        sample_signals::FillPlain(*samples_.back(), signal);
        return *samples_.back();
    }

    BZone* AddZone(const sample_signals::Signal& signal, int16_t lowKey = 0, int16_t highKey = 127)
    {
        return AddSampleZone(*program_, NewSample(signal), lowKey, highKey);
    }

    // The instance of a main-bus slot that sounds: the second one when the
    // slot has it in service.
    BEffectBase* SoundingMainBusEffect(int32_t slot = 0) const
    {
        BInsertBus& bus = program_->GetMainBus();
        BSoundObj* second = bus.pendingEffectInstances[slot].object;
        return dynamic_cast<BEffectBase*>(second != nullptr ? second : bus.effectInstances[slot].object);
    }

    // A plain value for the effect in the main bus's first slot, as an
    // editor writes it (selector 1: the insert chain's slot).
    bool EditMainBusEffect(int32_t id, const BParameterCell& cell)
    {
        return rack_->SetEngineParameter(0, id, kValuePlain, &cell, 0, -1, 1, true, false, true, false) ==
               kParameterWriteDone;
    }

    // The signal as a 44.1 kHz WAV file on disk, read back into a zone.
    void AddWavFileZone(const sample_signals::Signal& signal)
    {
        const std::filesystem::path path = sample_signals::TestWavPath();
        ASSERT_NO_FATAL_FAILURE(sample_signals::WriteWav(path, signal, 44100));
        sample_signals::Signal read;
        int32_t rate = 0;
        ASSERT_NO_FATAL_FAILURE(sample_signals::ReadWav(path, read, rate));
        std::filesystem::remove(path);
        ASSERT_EQ(rate, 44100);
        AddZone(read);
    }

    // A filter of `filterType` in insert slot 0 at cutoff 0.3 and resonance
    // 0.2, its cutoff moved by controller 1 at intensity 0.4.
    // Time-stretch kits for two voices, of the high-quality kind or the plain one.
    void UseTimeStretchKits(bool proKit)
    {
        TM3ResourceManager& pool = *TimeStretchResources(program_->GetTimeStretchResources());
        pool.SetVoiceCount(proKit ? 1 : 0, 2);
        program_->UpdateTimeMachineResources();
        ASSERT_TRUE(pool.IsReady());
    }

    void UseFilterOnController(int32_t filterType)
    {
        BParFX* filter = Group().insertEffects.ResetSlot(0);
        ASSERT_NE(filter, nullptr);
        filter->effectType = BParFX::kFilter;
        filter->filter.filterType = uint8_t(filterType);
        filter->filter.values[BParFXFilter::Cutoff] = 0.3f;
        filter->filter.values[BParFXFilter::Reso] = 0.2f;
        BParExternalMod* source = Group().externalModulators.ResetSlot(0);
        ASSERT_NE(source, nullptr);
        source->sourceClass = BParExternalMod::kSource;
        source->sourceKind = BParExternalMod::kController;
        source->controllerNumber = 1;
        source->assignments[0].targetKind = 27; // the cutoff of insert slot 0
        source->assignments[0].qualifier = 0;
        source->assignments[0].intensity = 0.4f;
        source->assignmentCount = 1;
        Group().RebuildModulation(true, false, false, true);
    }

    // An AHDSR in internal slot `slot` on `target`, at its sustain of 1 once
    // past `attackMs`; as a loaded instrument has it.
    void UseEnvelope(int32_t slot, int32_t target, float intensity, float attackMs = 0.0f, uint8_t retrigger = 1)
    {
        BParInternalMod* block = Group().internalModulators.ResetSlot(slot);
        ASSERT_NE(block, nullptr);
        block->modulatorKind = BParInternalMod::kEnvelope;
        block->env.envelopeType = BParEnv::kAHDSR;
        block->retrigger = retrigger;
        float* values = block->env.ahdsr.values;
        values[BParEnv_AHDSR::Curve] = 0.0f;
        values[BParEnv_AHDSR::Attack] = attackMs;
        values[BParEnv_AHDSR::Hold] = 0.0f;
        values[BParEnv_AHDSR::Decay] = 0.0f;
        values[BParEnv_AHDSR::Sustain] = 1.0f;
        values[BParEnv_AHDSR::Release] = 10.0f;
        block->assignments[0].targetKind = target;
        block->assignments[0].intensity = intensity;
        block->assignmentCount = 1;
        Group().RebuildModulation(true, true, false, true);
        ASSERT_TRUE(Group().modulatorInstances[slot].IsLive());
    }

    // A square LFO of `hz` from phase 0 (up first) in the group's first
    // modulator slot on `target` at `intensity`, restarted by each note.
    void UseSquareLfo(int32_t target, float intensity, float hz = 3.0f)
    {
        ASSERT_NO_FATAL_FAILURE(SetSquareLfo(Group(), target, intensity, hz));
        Group().RebuildModulation(true, true, false, true);
        ASSERT_TRUE(Group().modulatorInstances[0].IsLive());
    }

    void NoteOn(uint32_t offset, uint8_t key = 60, uint8_t velocity = 100)
    {
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(offset, 0, 0x90, key, velocity));
    }

    // One host buffer of `length`, both channels appended to `out`.
    void RenderBufferInto(sample_signals::Signal& out, uint32_t length)
    {
        EXPECT_TRUE(host_->renderBuffer(length));
        for (size_t c = 0; c < 2; ++c) {
            const float* channel = rack_->getOutputBuses().at(0)->getChannel(int32_t(c));
            out[c].insert(out[c].end(), channel, channel + length);
        }
    }

    // Both channels of at least `frames` frames in host buffers of
    // `length`; `before` runs before each buffer with the frames done.
    template <class Before>
    sample_signals::Signal Render(size_t frames, uint32_t length, Before&& before)
    {
        sample_signals::Signal out(2);
        while (out[0].size() < frames) {
            before(out[0].size());
            RenderBufferInto(out, length);
        }
        return out;
    }
    sample_signals::Signal Render(size_t frames, uint32_t length)
    {
        return Render(frames, length, [](size_t) {});
    }

    // The left channel alone.
    std::vector<float> RenderLeft(size_t frames, uint32_t length)
    {
        std::vector<float> out;
        out.reserve(frames + length);
        while (out.size() < frames) {
            EXPECT_TRUE(host_->renderBuffer(length));
            const float* left = rack_->getOutputBuses().at(0)->getChannel(0);
            out.insert(out.end(), left, left + length);
        }
        return out;
    }

    struct Event {
        int32_t frame;
        uint8_t status, key, velocity;
    };

    // As Render, each event posted with the buffer that holds its frame.
    sample_signals::Signal Play(const std::vector<Event>& events, int32_t frames, int32_t hostFrames,
                                const std::function<void(int32_t)>& before = {})
    {
        return Render(size_t(frames), uint32_t(hostFrames), [&](size_t done) {
            const auto at = int32_t(done);
            if (before)
                before(at);
            for (const Event& e : events)
                if (e.frame >= at && e.frame < at + hostFrames)
                    host_->postMidiEvent(
                        OV::AB::MidiEvent::makeShort(uint32_t(e.frame - at), 0, e.status, e.key, e.velocity));
        });
    }

    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
    BProgram* program_ = nullptr;
    std::vector<std::unique_ptr<BSamplePoolItem>> samples_;
    float rate_ = 44100.0f;
};

} // namespace engine_test
