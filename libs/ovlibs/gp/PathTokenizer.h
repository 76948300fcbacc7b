#pragma once
// The components of a path, from its last one towards its first.

#include <cstdint>
#include <string>

namespace OV::GP {

class FilePath;

class PathTokenizer {
public:
    // Starts at the last component.
    explicit PathTokenizer(const FilePath& path);

    // The component before the current one; empty once the text is used up.
    void next();
    const std::string& current() const { return current_; }

private:
    std::string current_;
    std::string text_;
    // Where the part not yet walked ends.
    int32_t position_ = 0;
};

} // namespace OV::GP
