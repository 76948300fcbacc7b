#pragma once
// An xdg-open (or another program) of the test's own first in PATH while the
// object lives: it writes each argument it got on a line of its own.

#include "TempFolder.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testing_support {

class RecordingOpener {
public:
    // Another program of the name may stand in, ending with its exit status.
    explicit RecordingOpener(const char* program = "xdg-open", int exitStatus = 0)
    {
        script_ = folder_.path() / program;
        std::ofstream(script_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << record().string()
                               << ".part\"\nmv \"" << record().string() << ".part\" \"" << record().string() << "\"\nexit "
                               << exitStatus << "\n";
        chmod(script_.c_str(), 0755);
        const char* path = std::getenv("PATH");
        previousPath_ = path != nullptr ? path : "";
        setenv("PATH", (folder_.path().string() + ":" + previousPath_).c_str(), 1);
    }
    ~RecordingOpener() { setenv("PATH", previousPath_.c_str(), 1); }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    std::filesystem::path record() const { return folder_.path() / "arguments"; }
    // The arguments of the one start, once it has written them (empty when
    // nothing started within the generous bound).
    std::string arguments() const
    {
        for (int i = 0; i < 2000 && !std::filesystem::exists(record()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    TempFolder folder_;
    std::filesystem::path script_;
    std::string previousPath_;
};

} // namespace testing_support
