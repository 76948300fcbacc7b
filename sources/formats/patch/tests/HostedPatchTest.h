#pragma once
// A patch file test whose patch a host plays: the host and its rack, opened
// with the patch loaded into slot 0, and the left output rendered in host
// blocks. Samples load in the foreground while the rack opens; the setting
// is given back afterwards.

#include "ab/InterfaceBase.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/HostedRack.h"
#include "formats/files/BAppSettings.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/PatchFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace hosted_patch_test {

template <class Rack = BInstrument>
class HostedPatchTest : public PatchFileTest {
protected:
    void TearDown() override
    {
        host_.reset();
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        PatchFileTest::TearDown();
    }

    // A fresh rack at `rate` holding the patch `file` in slot 0, its host
    // opened; the samples are in memory before the first block.
    void OpenWithPatch(const char* file, float rate)
    {
        BAppSettings::Get().loadSamplesInBackground = false;
        rack_ = engine_test::HostRack<Rack>(host_, rate);
        ASSERT_NE(rack_, nullptr);
        ASSERT_EQ(LoadPatch(rack_, 0, -1, PathOf(file), true, false, false, false, false, nullptr), kLoadOk);
        rack_->GetRack()->slotNumbers[0] = 0;
        OpenHostAt(rate);
    }

    // A fresh rack at `rate` with nothing loaded, its host opened.
    void OpenEmpty(float rate)
    {
        BAppSettings::Get().loadSamplesInBackground = false;
        rack_ = engine_test::HostRack<Rack>(host_, rate);
        ASSERT_NE(rack_, nullptr);
        OpenHostAt(rate);
    }

    // A fresh rack at `rate` under a host of `hostChannels` output channels,
    // prepared but not opened, its first outputs plain ones of the channel
    // counts `widths`.
    void PrepareWideRack(float rate, uint32_t hostChannels, std::initializer_list<int16_t> widths)
    {
        BAppSettings::Get().loadSamplesInBackground = false;
        host_.reset();
        host_ = std::make_unique<OV::AB::InterfaceBase>(0, hostChannels);
        rack_ = new Rack(host_.get());
        host_->setInstrument(rack_);
        rack_->SetSampleRate(rate);
        ASSERT_EQ(rack_->Prepare(), 0);
        int32_t output = 0;
        for (const int16_t width : widths) {
            BOutputConfiguration::OutputPartition& partition = rack_->GetRack()->GetOutputConfiguration().partitions[output++];
            partition.numChannels = width;
            partition.auxIdx = -1; // an aux output takes no slot
        }
        ASSERT_EQ(rack_->PrepareRender(), 0);
    }

    // The first channel of each of the first `buses` host buses over a note on
    // key 60 let go in the middle of the last block, in blocks of `block`
    // until at least `total` frames are there.
    std::vector<std::vector<float>> RenderNoteOnBuses(size_t buses, uint32_t block, uint32_t total)
    {
        std::vector<std::vector<float>> left(buses);
        EXPECT_GE(rack_->getOutputBuses().size(), buses);
        if (rack_->getOutputBuses().size() < buses)
            return left;
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        for (uint32_t done = 0; done < total; done += block) {
            if (done + block >= total)
                host_->postMidiEvent(OV::AB::MidiEvent::makeShort(block / 2, 0, 0x80, 60, 0));
            EXPECT_TRUE(host_->renderBuffer(block));
            for (size_t b = 0; b < buses; ++b) {
                const float* data = rack_->getOutputBuses().at(b)->getChannel(0);
                left[b].insert(left[b].end(), data, data + block);
            }
        }
        return left;
    }

    // The host opens at the device rate it is given; without one it would
    // hand the rack its own default rate.
    void OpenHostAt(float rate)
    {
        host_->setInstrumentSampleRate(uint32_t(rate));
        host_->setDeviceSampleRate(uint32_t(rate));
        ASSERT_TRUE(host_->open());
        ASSERT_EQ(rack_->GetSampleRate(), rate);
    }

    // The first output channel in host blocks of `block` until at least
    // `total` frames are there (whole blocks).
    std::vector<float> RenderLeft(uint32_t block, uint32_t total)
    {
        std::vector<float> out;
        for (uint32_t done = 0; done < total; done += block) {
            EXPECT_TRUE(host_->renderBuffer(block));
            const OV::AB::AudioBlock& bus = *rack_->getOutputBuses().at(0);
            out.insert(out.end(), bus.getChannel(0), bus.getChannel(0) + block);
        }
        return out;
    }

    // The twin of a filtered old group: `plain` loaded, a two-pole low-pass
    // at `cutoff` without resonance put first in its group's chain (at
    // `revision`, 0 for the reset's), saved as `built` in today's format.
    void SaveWithGroupLowPass(const char* plain, const char* built, float cutoff, uint16_t revision = 0)
    {
        BInstrument scratch(nullptr);
        ASSERT_EQ(LoadPatch(&scratch, 0, -1, PathOf(plain), true, false, false, false, false, nullptr), kLoadOk);
        BParFX* fx = scratch.GetProgram(0)->GetGroup(0)->insertEffects.ResetSlot(0);
        ASSERT_NE(fx, nullptr);
        fx->effectType = BParFX::kFilter;
        fx->filter.filterType = 6;
        fx->filter.values[BParFXFilter::Cutoff] = cutoff;
        fx->filter.values[BParFXFilter::Reso] = 0.0f;
        if (revision != 0)
            fx->filter.revision = revision;
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, built, 0, 0);
    }

    std::unique_ptr<OV::AB::InterfaceBase> host_;
    Rack* rack_ = nullptr;
    const bool savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
};

} // namespace hosted_patch_test
