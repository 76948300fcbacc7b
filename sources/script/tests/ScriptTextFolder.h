#pragma once
// Scripts reach the compiler through real files, as the editor and the
// loaders hand them over: each text is written to a fresh file and read back.

#include "testing/TempFolder.h"

#include <string>

namespace scripttest {

class ScriptTextFolder {
public:
    std::string WriteAndRead(const std::string& text)
    {
        const std::string name = "script" + std::to_string(count_++) + ".txt";
        folder_.write(name, text);
        return folder_.read(name);
    }

private:
    testing_support::TempFolder folder_;
    int count_ = 0;
};

} // namespace scripttest
