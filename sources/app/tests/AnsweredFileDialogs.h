#pragma once
// The program's file dialogs run modally in SDL's headless video, for tests
// of the commands that open them: the nested loop hands each dialog to the
// test's answer, as a user would answer it, and counts the dialogs shown.

#include "tessaroui/dialogs/CustomFileDialog.h"
#include "tessaroui/panels/Module.h"
#include "uia/Application.h"
#include "uia/NestedLoop.h"
#include "vux/resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace app_test {

class AnsweredFileDialogs {
public:
    // Opens the headless application with the program's resources for `module`.
    void Open(Module& module)
    {
        if (const char* driver = std::getenv("SDL_VIDEODRIVER")) savedDriver_ = driver;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(application_.open(OV::UIA::Application::Video::kWanted));
        ASSERT_TRUE(resources_.load(1, 1));
        module.setResourceManager(&resources_);
        OV::UIA::setNestedLoopRunner([this](const OV::UIA::LoopCondition& done) {
            if (CustomFileDialog* dialog = CustomFileDialog::Showing()) {
                ++shown;
                if (answer) answer(*dialog);
            }
            while (!done()) application_.runPass(std::chrono::milliseconds(0));
        });
    }
    void Close(Module& module)
    {
        OV::UIA::setNestedLoopRunner({});
        module.setResourceManager(nullptr);
        application_.close();
        if (savedDriver_)
            setenv("SDL_VIDEODRIVER", savedDriver_->c_str(), 1);
        else
            unsetenv("SDL_VIDEODRIVER");
    }
    // A path typed into the dialog, then OK.
    static void Type(CustomFileDialog& dialog, const std::string& path)
    {
        dialog.pathEdit()->setText(path);
        dialog.finish(true);
    }

    OV::VUX::ResourceManager* resources() { return &resources_; }

    std::function<void(CustomFileDialog&)> answer;
    int32_t shown = 0;

private:
    OV::UIA::Application application_;
    OV::VUX::ResourceManager resources_;
    std::optional<std::string> savedDriver_;
};

} // namespace app_test
