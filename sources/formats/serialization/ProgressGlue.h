#pragma once
// The progress and abort channel of long reads and writes. Readers report
// main steps (e.g. programs) and sub-steps (e.g. zones) through an observer
// and ask after each sub-step whether the user wants to stop.

#include <array>
#include <cstdint>
#include <string>

namespace SER {

class ProgressObserver {
public:
    virtual ~ProgressObserver() = default;
    virtual void Begin(const char* label, int32_t total) = 0;
    virtual void BeginPart(const char* label, int32_t total) = 0;
    virtual void StepMain() = 0;
    virtual void StepPart() = 0;
};

class UserAbortRequest {
public:
    virtual ~UserAbortRequest() = default;
    virtual bool IsAbortRequested() = 0;
};

// What the glue reports to: the engine's progress front end implements it.
class ProgressDisplay {
public:
    static constexpr int32_t kLines = 4;

    virtual ~ProgressDisplay() = default;
    // Four progress values (0..1) and four labels (null: none), one per line.
    virtual void Show(const float* progress, const char* const* labels, int32_t extra) = 0;
    virtual bool IsAbortRequested() = 0;
};

// Maps the observer's two counters onto lines of the display: the main
// counter on line 0, the part counter on the line below it.
class ProgressGlue : public ProgressObserver, public UserAbortRequest {
public:
    // The display may be null: then nothing is shown and nothing aborts.
    explicit ProgressGlue(ProgressDisplay* display);

    void Begin(const char* label, int32_t total) override;
    void BeginPart(const char* label, int32_t total) override;
    void StepMain() override;
    void StepPart() override;
    bool IsAbortRequested() override;

    float GetProgress(int32_t line) const;
    const char* GetLabel(int32_t line) const;

private:
    struct Counter {
        int32_t total;
        int32_t count;
        int32_t line;
    };

    void SetLabel(int32_t line, const char* label);
    void Step(Counter& counter);
    void Show();

    ProgressDisplay* display_;
    std::array<float, ProgressDisplay::kLines> progress_{};
    // Copies, so that a label outlives the caller's text.
    std::array<std::string, ProgressDisplay::kLines> labels_;
    std::array<bool, ProgressDisplay::kLines> hasLabel_{};
    Counter main_{0, 0, -1};
    Counter part_{0, 0, 0};
};

} // namespace SER
