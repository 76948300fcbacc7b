#pragma once
// A patch-file test with undo on: the undo buffers live in a data folder of the
// test's own, start empty and are cleared again when it ends; samples load at once.

#include "formats/files/BAppSettings.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/files/tests/ForegroundSampleReads.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/tests/DataHomeScope.h"
#include "formats/patch/tests/PatchFileTestSupport.h"

#include <optional>

class UndoFileTest : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        dataHomeScope_.emplace(folder_.path() / "data");
        PrepareUndoBufferFolder();
        BUndoBufferStore::Instance().Clear();
        savedDisableUndo_ = BAppSettings::Get().disableUndo;
        BAppSettings::Get().disableUndo = false;
        foreground_.emplace();
        InstallHostStateIO();
    }
    void TearDown() override
    {
        BUndoBufferStore::Instance().Clear();
        BAppSettings::Get().disableUndo = savedDisableUndo_;
        foreground_.reset();
        dataHomeScope_.reset();
        PatchFileTest::TearDown();
    }

private:
    std::optional<DataHomeScope> dataHomeScope_;
    bool savedDisableUndo_ = true;
    std::optional<ForegroundSampleReads> foreground_;
};
