#pragma once
// The script editor's and the authoring link's writes to a script slot 0..4
// of an instrument (or the multi, program index -1). Editing thread.

#include <cstdint>

class BEngineOperations;

class BScriptSlotEdits {
public:
    // The rack's slots, and the recompiles and rebuilds an applied source owes.
    explicit BScriptSlotEdits(BEngineOperations& engine) : engine_(engine) {}
    BScriptSlotEdits(const BScriptSlotEdits&) = delete;
    BScriptSlotEdits& operator=(const BScriptSlotEdits&) = delete;

    // A source set without apply is only stored (the running script stays);
    // with apply it is compiled. Each is false for a slot or program that is
    // not there.
    bool SetScriptSource(int32_t programIndex, int32_t scriptSlot, const char* text, bool apply);
    bool SetScriptBypass(int32_t programIndex, int32_t scriptSlot, bool bypass);
    bool SetScriptTitle(int32_t programIndex, int32_t scriptSlot, const char* title);
    bool SetScriptLinkedFile(int32_t programIndex, int32_t scriptSlot, const char* fileName);
    // An empty text unlocks; the digest is what files keep.
    bool SetScriptPassword(int32_t programIndex, int32_t scriptSlot, const char* text);

private:
    BEngineOperations& engine_;
};
