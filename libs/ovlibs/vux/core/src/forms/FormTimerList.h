#pragma once
// A form's timer clients, ticked in the order they were added. A client may
// add or remove clients, or have the list itself destroyed, from its tick: the
// walk reaches every client that was there when the tick began and is still
// there at its turn, and no other.

#include <cstdint>
#include <vector>

namespace OV::UIA {
class EventTarget;
}

namespace OV::VUX {

class FormTimerList {
public:
    FormTimerList() = default;
    FormTimerList(const FormTimerList&) = delete;
    FormTimerList& operator=(const FormTimerList&) = delete;
    ~FormTimerList();

    void add(UIA::EventTarget* target, int32_t timerId, int32_t skip);
    // The first entry of the target with the id.
    void remove(UIA::EventTarget* target, int32_t timerId);
    // Every entry of the target: it is going away.
    void removeTarget(UIA::EventTarget* target);
    bool contains(const UIA::EventTarget* target, int32_t timerId) const;

    // Sends the tick event with the record to every client whose countdown has run out.
    void tick(void* record);

private:
    struct Entry {
        UIA::EventTarget* target;
        int32_t timerId;
        int32_t skip;
        int32_t countdown;
    };

    // Entries removed during a tick are blanked and dropped when the walk ends.
    void dropBlankEntries();

    std::vector<Entry> entries_;
    int32_t tickDepth_ = 0;
    bool* destroyed_ = nullptr;
};

} // namespace OV::VUX
