#pragma once
// A window test over the program's own fonts and pictures: the toolkit and
// the widget types ready, a form compiled from a resource text beside the
// tests put in a window of its size, the pointer kept out of the window
// until a test moves it. The UI thread's timers are stepped.

#include "ResourceSource.h"
#include "SteppedTimers.h"
#include "WindowTestServer.h"

#include "gp/MemoryStream.h"
#include "tessaroui/widgets/WidgetTypes.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Window.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace window_tests {

class ProgramFormWindowTest : public WindowTest {
protected:
    using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;

    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(OV::VUX::isToolkitInitialised() || OV::VUX::initToolkit());
        RegisterWidgetTypes();
        ASSERT_TRUE(resources.load(1, 1));
        // The pointer starts outside every window.
        server().run({"xdotool", "mousemove", "1200", "1000"});
    }
    void TearDown() override
    {
        frame_.reset();
        resources.unload();
        if (OV::VUX::isToolkitInitialised()) OV::VUX::exitToolkit();
        WindowTest::TearDown();
    }

    // The form of the resource text at `path`, loaded from its compiled record
    // into a new frame's form manager (not shown yet); null on a failure.
    OV::VUX::Form* LoadForm(const std::string& path)
    {
        std::ifstream source(path, std::ios::binary);
        std::stringstream text;
        text << source.rdbuf();
        const OV::RESC::CompileResult compiled = OV::RESC::compileResourceSource(text.str(), path);
        EXPECT_EQ(compiled.error, "");
        if (!compiled.error.empty() || compiled.resources.size() != 1) return nullptr;
        const std::vector<uint8_t>& record = compiled.resources[0].bytes;
        OV::GP::MemoryStream stream;
        if (!stream.openConstBuffer(record.data(), record.size())) return nullptr;
        auto loaded = std::make_unique<OV::VUX::Form>();
        loaded->setResourceManager(&resources);
        if (!loaded->load(stream)) return nullptr;
        loaded->initialize();
        OV::VUX::Form* form = loaded.get();
        frame_ = std::make_unique<MainFrame>(nullptr, nullptr, true);
        // The menus' pages take their pictures from it.
        frame_->setResourceManager(&resources);
        auto& manager = *dynamic_cast<OV::VUX::FormManager*>(frame_->getFormManager());
        manager.setOwnsForms(true);
        manager.appendForm(loaded.release(), true);
        return form;
    }
    // The frame at the form's size on the server, shown and focused.
    void ShowFrame(const OV::VUX::Form& form)
    {
        const OV::UIA::Size size = form.getSize();
        frame_->create(sizedProperties(40, 40, size.width, size.height));
        frame_->show(true);
        ASSERT_TRUE(server().pumpUntil([&] { return frame_->isVisible(); }));
        frame_->setFocus();
        server().pumpPending();
        window_ = std::to_string(xWindowOf(*frame_));
    }

    testing_support::SteppedTimers timers;
    OV::VUX::ResourceManager resources;
    std::unique_ptr<MainFrame> frame_;
    // The frame's X window, as xdotool names it.
    std::string window_;
};

} // namespace window_tests
