#pragma once
// The script editor's and the authoring link's writes to a script slot 0..4
// of an instrument (or the multi, program index -1), done by the engine's
// script-slot collaborator. Editing thread.

#include <cstdint>
#include <string>

// What a check of a script's text found; empty texts when nothing.
struct BScriptCheck {
    std::string error;
    int32_t errorLine = 0;
    std::string warning;
    int32_t warningLine = 0;
};

class BScriptSlotWrites {
public:
    // A source set without apply is only stored (the running script stays);
    // with apply it is compiled. Each is false for a slot or program that is
    // not there.
    virtual bool SetScriptSource(int32_t programIndex, int32_t scriptSlot, const char* text, bool apply) = 0;
    virtual bool SetScriptBypass(int32_t programIndex, int32_t scriptSlot, bool bypass) = 0;
    virtual bool SetScriptTitle(int32_t programIndex, int32_t scriptSlot, const char* title) = 0;
    virtual bool SetScriptLinkedFile(int32_t programIndex, int32_t scriptSlot, const char* fileName) = 0;
    // An empty text unlocks; the slot keeps only the digest files keep.
    virtual bool SetScriptPassword(int32_t programIndex, int32_t scriptSlot, const char* text) = 0;
    // The script slot (0..4) whose panel the instrument's editor, or for -1
    // the multi's script slot panel, shows; read and written under the slot's guard.
    virtual int32_t GetShownScriptSlot(int32_t programIndex) = 0;
    virtual bool SetShownScriptSlot(int32_t programIndex, int32_t scriptSlot) = 0;
    // The script slot whose performance view the instrument shows; false
    // for a slot without a view. The view is to be rebuilt then.
    virtual bool SetPerformanceViewSlot(int32_t programIndex, int32_t scriptSlot) = 0;
    // Whether the instrument's performance view must be rebuilt; cleared.
    virtual bool TakePerformanceViewChanged(int32_t programIndex) = 0;
    // Compiles the text on a parser of its own, so the running script is
    // never touched.
    virtual BScriptCheck CheckScriptSource(int32_t programIndex, int32_t scriptSlot, const std::string& text) = 0;

protected:
    ~BScriptSlotWrites() = default;
};
