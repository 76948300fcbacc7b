#pragma once
// What the rack's tests set up before their forms: the toolkit, the front
// end's form types, the slot files' reading and writing and the sample
// pool's file reader; and the engine most of them build the rack on.

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BPath.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/patch/SlotFileIO.h"
#include "gp/FileType.h"
#include "tessaroui/frontend/FrontEndFormTypes.h"
#include "tessaroui/frontend/InfoBarFileInfo.h"
#include "uia/DragDropSupport.h"
#include "uia/Event.h"
#include "vux/core/src/ControlFactory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace rack_test {

// The program's own registration: the main frame holds the browser too, and
// a test run alone must find every form type it builds.
inline void PrepareFrontEnd()
{
    if (!OV::VUX::isToolkitInitialised()) {
        ASSERT_TRUE(OV::VUX::initToolkit());
    }
    RegisterFrontEndFormTypes();
    OV::GP::initFileTypeTable();
    InstallSlotFileIO();
    InstallSamplePoolLoader();
}

// An engine without a host at 44.1 kHz with 64 voices, on one stereo output.
inline void MakeStereoEngine(std::unique_ptr<BInstrument>& engine)
{
    engine = std::make_unique<BInstrument>(nullptr);
    engine->SetSampleRate(44100.0f);
    engine->SetVoiceCapacity(64);
    ASSERT_EQ(engine->Prepare(), 0);
    engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(engine->PrepareRender(), 0);
}

// A default instrument of that name saved as NAME.qzi into the folder,
// made in the rack's last slot, which is empty again afterwards.
inline BPath WriteNamedInstrument(BInstrument& engine, const std::filesystem::path& folder, const std::string& name)
{
    const int32_t scratch = BBank::kSlotCount - 1;
    engine.NewDefaultInstrument(scratch * BBank::kProgramsPerSlot);
    engine.GetProgram(scratch * BBank::kProgramsPerSlot)->name = name;
    const BPath path = BPath::FromFileSystemPath(folder / (name + ".qzi"));
    EXPECT_EQ(engine.SaveProgram(scratch, path, BPath(), 0, 0, -1, 0, 0), 0);
    engine.ClearSlot(scratch);
    return path;
}

// A multi file NAME.qzm holding one instrument named after it in slot 0; the
// rack keeps that multi.
inline BPath WriteNamedMulti(BInstrument& engine, const std::filesystem::path& folder, const std::string& name)
{
    engine.EraseMulti();
    engine.NewDefaultInstrument(0);
    engine.GetProgram(0)->name = name;
    engine.SetMultiName(name);
    const BPath path = BPath::FromFileSystemPath(folder / (name + ".qzm"));
    EXPECT_EQ(engine.SaveProgram(-1, path, BPath(), 0, 0, -1, 0, 0), 0);
    return path;
}

// As a window carries a drag: the drag-over to `routedTo` in its own
// coordinates, then the drop to the target that accepted it, where that
// target saw the drag-over, and the leave. The drop's answer; false when
// nothing accepted.
inline bool DragAndDrop(OV::UIA::EventTarget& routedTo, OV::UIA::Event drag)
{
    OV::UIA::Event over = drag;
    if (!routedTo.handleEvent(OV::UIA::DragEvent::kOver, &over, 0) || over.acceptingTarget == nullptr) return false;
    drag.x = over.acceptedAt.x;
    drag.y = over.acceptedAt.y;
    drag.acceptedEffect = over.acceptedEffect;
    const bool dropped = over.acceptingTarget->handleEvent(OV::UIA::DragEvent::kDrop, &drag, 0);
    over.acceptingTarget->handleEvent(OV::UIA::DragEvent::kLeave, nullptr, 0);
    return dropped;
}

// Saves the instrument of slot `container`, program 0, as the File menu's
// save does (samples where they are); the saver's answer.
inline int32_t SaveInstrument(BEngine* engine, int32_t container, const BPath& target, std::string& error)
{
    PatchSaverSettings settings;
    settings.engine = engine;
    settings.containerIndex = container;
    settings.programIndex = 0;
    settings.target = target;
    return SavePatch(settings, &error);
}

// The info bar's title and its lines, as the bar shows them.
inline std::vector<std::string> InfoBarLines(const InfoBarFileInfo& info)
{
    std::vector<std::string> lines{info.GetTitle()};
    for (size_t i = 0; i < InfoBarFileInfo::kLineIds.size(); ++i)
        lines.push_back(info.GetLine(i));
    return lines;
}

} // namespace rack_test
