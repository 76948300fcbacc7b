#pragma once
// The readers' copies of the scripts' controls, one per script a panel or
// the host reads, each behind a lock of its rack slot (the last one the
// multi's) that only readers take (never the audio thread).

#include "script/ScriptControlSnapshot.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class BScriptControlReaders {
public:
    static constexpr int32_t kSlots = 65;

    // The slot's reader lock; `slot` is 0..63, 64 for the multi.
    std::mutex& GetLock(int32_t slot) { return slots_[static_cast<size_t>(slot)].lock; }
    // The copy for the program's script; the caller holds the slot's reader lock.
    ScriptControlSnapshot& GetCopy(int32_t slot, int32_t programIndex, int32_t scriptSlot)
    {
        std::unique_ptr<ScriptControlSnapshot>& copy =
            slots_[static_cast<size_t>(slot)].copies[int64_t(programIndex) * 8 + scriptSlot];
        if (copy == nullptr)
            copy = std::make_unique<ScriptControlSnapshot>();
        return *copy;
    }

    // Drops the copy of a script that is gone; the caller holds the slot's reader lock.
    void Forget(int32_t slot, int32_t programIndex, int32_t scriptSlot)
    {
        slots_[static_cast<size_t>(slot)].copies.erase(int64_t(programIndex) * 8 + scriptSlot);
    }

private:
    struct Slot {
        std::mutex lock;
        std::map<int64_t, std::unique_ptr<ScriptControlSnapshot>> copies;
    };
    std::array<Slot, kSlots> slots_;
};

// What a reader sees of a script's controls: the copy, or on the audio
// thread (which holds or tried the control lock) the script.
class BScriptControlView {
public:
    explicit BScriptControlView(const ScriptControlSnapshot* copy) : copy_(copy) {}
    explicit BScriptControlView(const BScriptParser* script) : script_(script) {}

    bool HasScript() const { return copy_ != nullptr ? copy_->HasScript() : script_ != nullptr; }
    int32_t GetControlCount(int32_t kind) const
    {
        if (copy_ != nullptr)
            return copy_->GetControlCount(kind);
        return script_ != nullptr ? script_->GetControlCount(kind) : 0;
    }
    const BScriptParser::UIControl* GetControl(int32_t kind, int32_t index) const
    {
        if (copy_ != nullptr)
            return copy_->GetControl(kind, index);
        return script_ != nullptr ? script_->GetControl(kind, index) : nullptr;
    }
    int32_t GetUIHeight(bool rows) const
    {
        if (copy_ != nullptr)
            return copy_->HasScript() ? (rows ? copy_->GetUIHeightRows() : copy_->GetUIHeightPixels()) : 0;
        if (script_ == nullptr)
            return 0;
        return rows ? script_->GetUIHeightRows() : script_->GetUIHeightPixels();
    }

    int32_t GetSkinOffset() const
    {
        if (copy_ != nullptr)
            return copy_->GetSkinOffset();
        return script_ != nullptr ? script_->GetSkinOffset() : 0;
    }

private:
    const ScriptControlSnapshot* copy_ = nullptr;
    const BScriptParser* script_ = nullptr;
};
