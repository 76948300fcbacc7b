#pragma once
// What a long job reports to: the toolkit's progress dialog, a test's
// recorder. UI thread.

#include <string>

namespace OV::UIA {

class ProgressIndicator {
public:
    virtual ~ProgressIndicator() = default;
    virtual void show() = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void setProgress(double value) = 0;
    virtual void finish() = 0;
    // False once the user closed the display.
    virtual bool isOpen() const = 0;
};

} // namespace OV::UIA
