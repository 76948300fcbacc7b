#pragma once
// Headless dialogs that say a main window is up and note the title of each
// progress run, as the program's window does.

#include "engine/core/BEngineDialogs.h"

#include <string>
#include <vector>

namespace patch_test {

class WindowedDialogs : public BEngineDialogs {
public:
    void RunWithProgress(const ProgressJob& job, const std::string& title) override
    {
        titles.push_back(title);
        BEngineDialogs::RunWithProgress(job, title);
    }
    bool HasMainWindow() const override { return true; }
    std::vector<std::string> titles;
};

} // namespace patch_test
