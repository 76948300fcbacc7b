#pragma once
// A progress frontend that writes every call it gets, in order, as one line
// of text ("SetTitle Reloading Samples"), and answers cancel requests from a
// queue the test fills. Safe to call from the job's worker.

#include "engine/core/VUXProgressDialogFrontend.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace engine_test {

class RecordingProgressFrontend : public VUXProgressDialogFrontend {
public:
    void SetRowCount(int32_t rows, int32_t cancelButtons) override
    {
        Record("SetRowCount " + std::to_string(rows) + " " + std::to_string(cancelButtons));
    }
    void AddLines(const std::vector<std::string>& lines) override
    {
        std::string text = "AddLines";
        for (const std::string& line : lines)
            text += " " + line;
        Record(text);
    }
    void AddPathLine(const BPath& path) override
    {
        Record("AddPathLine " + path.ToString());
        VUXProgressDialogFrontend::AddPathLine(path);
    }
    void AddLine(const std::string& text) override { Record("AddLine " + text); }
    // Bars with a text only: "SetProgress 0:0.5:text row".
    void SetProgress(const double values[kRows], const char* const texts[kRows], int32_t doneRows) override
    {
        std::string text = "SetProgress";
        for (int32_t i = 0; i < kRows; ++i)
            if (texts[i] != nullptr)
                text += " " + std::to_string(i) + ":" + FormatFraction(values[i]) + ":" + texts[i];
        Record(text + " " + std::to_string(doneRows));
    }
    bool TakeCancelRequest(int32_t row) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back("TakeCancelRequest " + std::to_string(row));
        if (cancelAnswers_.empty())
            return false;
        const bool answer = cancelAnswers_.front();
        cancelAnswers_.pop_front();
        return answer;
    }
    void SetTitle(const std::string& text) override { Record("SetTitle " + text); }
    void SetBusyMode(bool on, int32_t step) override
    {
        Record(std::string("SetBusyMode ") + (on ? "on " : "off ") + std::to_string(step));
    }

    // The answers of the next TakeCancelRequest calls; false once used up.
    void AnswerCancel(std::vector<bool> answers)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelAnswers_.assign(answers.begin(), answers.end());
    }
    std::vector<std::string> TakeCalls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> calls;
        calls.swap(calls_);
        return calls;
    }

    // A fraction as SetProgress records it.
    static std::string FormatFraction(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }

private:
    void Record(std::string call)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }

    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::deque<bool> cancelAnswers_;
};

} // namespace engine_test
