#pragma once
// What the rack's tests set up before their forms: the toolkit, the front
// end's form types, the slot files' reading and writing and the sample
// pool's file reader; and the engine most of them build the rack on.

#include "engine/core/BInstrument.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/patch/SlotFileIO.h"
#include "gp/FileType.h"
#include "tessaroui/frontend/FrontEndFormTypes.h"
#include "vux/core/src/ControlFactory.h"

#include <gtest/gtest.h>

#include <memory>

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

} // namespace rack_test
