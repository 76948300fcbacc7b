// Instruments whose sample folder the test moved, loaded through the engine
// dialog bridge on the progress thread: the missing-samples dialog opens, a
// folder search or the desktop search of the user's home finds the samples
// and the instrument then sounds (at the found path, never one resolved
// against the instrument's folder); Ignore this
// time loads it without them; a dialog left without an answer cancels the
// load and the rack keeps what it had.

#include "tessaroui/dialogs/MissingSamplesDialog.h"
#include "tessaroui/dialogs/tests/DialogTestEnvironment.h"
#include "tessaroui/frontend/TessaroEngineDialogs.h"

#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/RenderedOutput.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/tests/PatchFileTestSupport.h"
#include "testing/EnvironmentScope.h"
#include "uia/Window.h"
#include "uia/WindowProperties.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace engine_dialog_load_test {

class MissingSamplesThroughTheBridge : public PatchFileTest, protected dialog_test_support::DialogTestWorld {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        SetUpWorld();
        MissingSamplesDialogForm::Remembered() = {};
        engine_->SetSampleRate(44100.0f);
        engine_->SetVoiceCapacity(64);
        ASSERT_EQ(engine_->Prepare(), 0);
        engine_->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        ASSERT_EQ(engine_->PrepareRender(), 0);
        bridge_.SetResourceManager(&resources_);
        OV::UIA::WindowProperties properties;
        properties.setTitle("Tessaro");
        mainWindow_ = std::make_unique<OV::UIA::StandaloneWindow>();
        mainWindow_->create(properties);
        ASSERT_NE(mainWindow_->impl(), nullptr);
        bridge_.SetParentWindow(mainWindow_.get());
        SetLoadMissingFileResolver(&bridge_);
        // Whatever dialog is up gets the test's answer in its first pass.
        OV::UIA::setNestedLoopRunner([this](const OV::UIA::LoopCondition& done) {
            if (MissingSamplesDialog* dialog = bridge_.ContentMissingDialog(); dialog != nullptr && answer_) {
                ++asked_;
                std::exchange(answer_, {})(*dialog);
            }
            for (int32_t passes = 0; !done(); ++passes) {
                Pass();
                std::this_thread::yield();
                // A dialog nobody can end any more fails the test rather than hanging it.
                if (passes == 100000) {
                    ADD_FAILURE() << "the dialog did not end";
                    if (MissingSamplesDialog* dialog = bridge_.ContentMissingDialog())
                        dialog->endDialog();
                }
            }
        });

        // A second of tone in a folder beside the instrument, which then moves.
        std::filesystem::create_directories(folder_.path() / "piano/samples");
        folder_.write("piano/samples/tone.wav",
                      Pcm16WavBytes(44100, 1, 44100, [](int i, int) { return 9000.0 * std::sin(i * 0.05); }));
        WriteOneZoneInstrument("piano/solo.qzi", "piano/samples/tone.wav", "solo");
        std::filesystem::create_directories(folder_.path() / "moved");
        std::filesystem::rename(folder_.path() / "piano/samples", folder_.path() / "moved/samples");
    }
    void TearDown() override
    {
        SetLoadMissingFileResolver(nullptr);
        SetMissingSamplesFileDialogs({});
        MissingSamplesDialogForm::Remembered() = {};
        bridge_.SetParentWindow(nullptr);
        mainWindow_.reset();
        TearDownWorld();
        PatchFileTest::TearDown();
    }

    // The load as the front end runs it: on the progress thread.
    int32_t loadOnTheProgressThread(const std::string& file)
    {
        int32_t result = -1;
        bridge_.RunWithProgress([&](VUXProgressDialogFrontend*) {
            result = LoadPatch(engine_.get(), 0, -1, PathOf(file), false, false, false, false, false, nullptr);
        }, "Loading");
        return result;
    }
    // The background loader reads a loaded instrument's sample data after the load returned.
    bool samplesLoaded()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Not purged is not yet resident: the data itself must have arrived.
        const auto resident = [this] {
            const BProgram* program = engine_->GetRack()->GetProgram(0);
            if (program == nullptr || engine_->GetSampleLoadState(0, true) != 1) return false;
            for (int32_t z = 0; z < program->GetZoneCount(); ++z)
                if (const BSample* sample = program->GetZone(z)->GetSample(); sample != nullptr && !sample->IsDataResident())
                    return false;
            return true;
        };
        while (!resident()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    float peakOfANote()
    {
        for (uint16_t& channel : engine_->GetRack()->slotNumbers)
            channel = 0;
        engine_->QueueMidiEvent(0x90, 60, 100, 0, 0);
        return rendered_output::Peak(rendered_output::RenderLeft(*engine_, 4096, 512));
    }
    // The loaded instrument's zone plays the sample from where it was moved.
    void expectTheMovedSampleLoadedAndHeard()
    {
        BProgram* loaded = engine_->GetRack()->GetProgram(0);
        ASSERT_NE(loaded, nullptr);
        const BSamplePoolItem* sample = loaded->GetZone(0)->GetSample();
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->path, PathOf("moved/samples/tone.wav"));
        ASSERT_TRUE(samplesLoaded());
        EXPECT_GT(peakOfANote(), 0.05f);
    }
    static void press(MissingSamplesDialog& dialog, int32_t id)
    {
        dialog.form().onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
        dialog.onControlEvent(id, OV::VUX::ControlNotice::kValueChanged, nullptr);
    }

    TessaroEngineDialogs bridge_{true};
    std::unique_ptr<OV::UIA::StandaloneWindow> mainWindow_;
    std::function<void(MissingSamplesDialog&)> answer_;
    int32_t asked_ = 0;
};

TEST_F(MissingSamplesThroughTheBridge, AFolderSearchFindsTheSamplesAndTheInstrumentSounds)
{
    SetMissingSamplesFileDialogs(
        {[this](const std::string&, const BPath&) -> std::optional<BPath> {
            return BPath::FromFileSystemPath(folder_.path() / "moved", true);
        }, {}});
    answer_ = [](MissingSamplesDialog& dialog) { press(dialog, MissingSamplesDialogForm::kBrowseFolderId); };
    ASSERT_EQ(loadOnTheProgressThread("piano/solo.qzi"), kLoadOk);
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(bridge_.WasContentMissingShown());
    ASSERT_NO_FATAL_FAILURE(expectTheMovedSampleLoadedAndHeard());
}

// The desktop search walks the user's home, where the samples were moved.
TEST_F(MissingSamplesThroughTheBridge, TheDesktopSearchFindsTheSamplesInTheHomeAndTheInstrumentSounds)
{
    testing_support::EnvironmentScope environment;
    environment.set("HOME", (folder_.path() / "moved").string());
    answer_ = [](MissingSamplesDialog& dialog) { press(dialog, MissingSamplesDialogForm::kDesktopSearchId); };
    ASSERT_EQ(loadOnTheProgressThread("piano/solo.qzi"), kLoadOk);
    EXPECT_EQ(asked_, 1);
    ASSERT_NO_FATAL_FAILURE(expectTheMovedSampleLoadedAndHeard());
}

TEST_F(MissingSamplesThroughTheBridge, IgnoreThisTimeLoadsTheInstrumentWithoutItsSamples)
{
    answer_ = [](MissingSamplesDialog& dialog) { press(dialog, MissingSamplesDialogForm::kIgnoreId); };
    ASSERT_EQ(loadOnTheProgressThread("piano/solo.qzi"), kLoadOk);
    EXPECT_EQ(asked_, 1);
    BProgram* loaded = engine_->GetRack()->GetProgram(0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name, "solo");
    // The zone keeps its stored sample record, without data: the note is silent.
    EXPECT_EQ(loaded->GetZoneCount(), 1);
    EXPECT_EQ(peakOfANote(), 0.0f);
}

TEST_F(MissingSamplesThroughTheBridge, ADialogLeftWithoutAnAnswerLeavesTheRackAsItWas)
{
    std::filesystem::create_directories(folder_.path() / "organ/samples");
    folder_.write("organ/samples/tone.wav",
                  Pcm16WavBytes(44100, 1, 44100, [](int i, int) { return 9000.0 * std::sin(i * 0.05); }));
    WriteOneZoneInstrument("organ/organ.qzi", "organ/samples/tone.wav", "organ");
    ASSERT_EQ(loadOnTheProgressThread("organ/organ.qzi"), kLoadOk);
    EXPECT_EQ(asked_, 0);
    BProgram* before = engine_->GetRack()->GetProgram(0);
    ASSERT_NE(before, nullptr);

    answer_ = [](MissingSamplesDialog& dialog) { dialog.endDialog(); };
    EXPECT_NE(loadOnTheProgressThread("piano/solo.qzi"), kLoadOk);
    EXPECT_EQ(asked_, 1);
    BProgram* after = engine_->GetRack()->GetProgram(0);
    ASSERT_EQ(after, before);
    EXPECT_EQ(after->name, "organ");
    ASSERT_TRUE(samplesLoaded());
    EXPECT_GT(peakOfANote(), 0.05f);
}

} // namespace engine_dialog_load_test
