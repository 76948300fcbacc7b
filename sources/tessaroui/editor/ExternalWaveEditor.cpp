/*
 * Takes the file's identity before the editor starts and again when the session ends, so a change
 * made at any point between the two is noticed.
 */
#include "tessaroui/editor/ExternalWaveEditor.h"

#include <vector>

bool ExternalWaveEditor::Start(const std::string& editor, const std::string& file)
{
    if (running_) return false;
    file_ = file;
    before_ = {};
    platform::queryFileIdentity(file, before_);
    ticks_ = 0;
    running_ = program_.Start(editor, std::vector<std::string>{file});
    return running_;
}

ExternalWaveEditor::State ExternalWaveEditor::Tick()
{
    if (!running_) return State::kIdle;
    // With a time-out of 3, two ticks report running and the third ends the session.
    if (program_.IsRunning() && ++ticks_ < timeoutTicks_) return State::kRunning;
    program_.Release();
    running_ = false;
    platform::FileIdentity after;
    const bool readable = platform::queryFileIdentity(file_, after);
    // A file gone is a change too: the reload tells the user.
    return !readable || !(after == before_) ? State::kChanged : State::kUnchanged;
}
