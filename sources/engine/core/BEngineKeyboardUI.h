#pragma once
// The engine side of the on-screen keyboard: every 40 ms on the UI thread it
// picks the instrument to show, compares that instrument's keyboard model with
// its own displayed copy and tells the front end's listener each difference.
// The same tick refreshes the shown values of the slot's host automation.

#include "engine/patch/BKeyboardModel.h"
#include "uia/EventTarget.h"

#include <atomic>
#include <cstdint>

class BEngine;
class BProgram;

// One difference for the front end.
struct BKeyboardNotification {
    enum Code : int32_t {
        kPressedState = 19, // key, value: pressed state
        kColour = 20,       // key, value: display colour
        kName = 21,         // key, name
        kPressedMode = 22,  // value: 1 when the script sets the pressed states
        kDisplayKind = 23,  // display 1 or 2, value: kind
        kDisplayFirst = 24, // display 0 or 1, values[0]
        kDisplaySecond = 25,
        kDisplayRest = 26,  // display 0 or 1, values[0..2]: the third to fifth value
        kKeyType = 27,      // key, value: 1 for a key switch type, else 0
    };

    int32_t code = 0;
    int32_t key = 0;
    int32_t display = 0;
    int32_t value = 0;
    float values[3] = {};
    // Code 21 only; valid during the call.
    const char* name = nullptr;
};

// Supplied by the front end; called on the UI thread.
class BKeyboardListener {
public:
    virtual ~BKeyboardListener() = default;
    virtual void Notify(const BKeyboardNotification& notification) = 0;
    // Everything is to be read again (the automation refresh passes -1, -1).
    virtual void RefreshAll(int32_t first, int32_t second) = 0;
};

class BEngineKeyboardUI : public OV::UIA::EventTarget {
public:
    static constexpr uint32_t kRefreshIntervalMs = 40;

    // What one tick shows: a slot of the rack and one of its instruments, or
    // nothing (slot -1).
    struct Choice {
        int32_t slot = -1;
        BProgram* program = nullptr;
    };

    // Starts the 40 ms timer on the calling (UI) thread's event queue.
    BEngineKeyboardUI(BEngine* engine, BKeyboardListener* listener);
    ~BEngineKeyboardUI() override;

    // Only the timer event (2) refreshes; every event counts as handled.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // The rack's selection as the engine keeps it (program index, slot; -1 = none).
    void SetSelection(int32_t selectedProgramIndex, int32_t selectedSlot);

    int32_t GetShownSlot() const { return shownSlot_; }
    const BKeyboardModel& GetDisplayedModel() const { return displayed_; }
    // Makes the next tick send every key's type and colour.
    void RequestRefresh() { forceRefresh_ = true; }
    // The automation assignments changed: the next tick with an instrument
    // asks the listener to refresh everything. Any thread.
    void NoteAutomationChanged();

    // The instrument the rack offers for showing: `found` is false when the rack
    // holds no instrument at all.
    static Choice ChooseInstrument(BEngine* engine, int32_t selectedProgramIndex, int32_t selectedSlot, bool& found);

    // An automation value mapped into its assignment's range, 0..1.
    static float MapAutomationValue(float value, float minimum, float maximum);

private:
    void Refresh();
    // Host automation of the shown instrument and its slot; true when a shown
    // value changed.
    bool RefreshAutomation(BProgram* program, int32_t slot);
    void CompareKeys(const BKeyboardModel& model, bool slotChanged);
    void ComparePressedMode(const BKeyboardModel& model);
    void CompareDisplays(const BKeyboardModel& model);
    void Send(const BKeyboardNotification& notification);

    BEngine* engine_;
    BKeyboardModel displayed_;
    bool forceRefresh_ = true;
    OV::UIA::EventTimer* timer_ = nullptr;
    BKeyboardListener* listener_;
    int32_t shownSlot_ = -1;
    BKeyboardModel empty_;
    const BKeyboardModel* shownModel_ = nullptr;
    int32_t selectedProgramIndex_ = -1;
    int32_t selectedSlot_ = -1;
    std::atomic<bool> automationChanged_{false};
};
