#pragma once
// A one-group engine for sample edits on real files: samples load in the
// foreground, every hook of the file layers is installed, and what edits list
// in the local data folder stays in the test's own.

#include "DataHomeScope.h"
#include "PatchFileTestSupport.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFile.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/SampleEditIO.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

class SampleEditingTest : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        dataHomeScope_.emplace(dataHome_.path());
        savedBackground_ = BAppSettings::Get().loadSamplesInBackground;
        BAppSettings::Get().loadSamplesInBackground = false;
        InstallHostStateIO();
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
    }
    void TearDown() override
    {
        if (program != nullptr)
            for (BZone* z : program->GetZones())
                z->DetachSample();
        engine.reset();
        BAppSettings::Get().loadSamplesInBackground = savedBackground_;
        dataHomeScope_.reset();
        PatchFileTest::TearDown();
    }

    // The file's frames as the editor reads them.
    static std::unique_ptr<BSample> ReadBack(const BPath& path)
    {
        auto sample = std::make_unique<BSample>(path, BSample::kFileWav);
        BFile file;
        EXPECT_EQ(file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr), 0);
        EXPECT_TRUE(ReadSampleForEditing(file, BSample::kFileWav, *sample));
        return sample;
    }

    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;

private:
    bool savedBackground_ = false;
    testing_support::TempFolder dataHome_;
    std::optional<DataHomeScope> dataHomeScope_;
};
