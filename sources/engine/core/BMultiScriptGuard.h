#pragma once
// Keeps the multi's scripts whole while a refresh recompiles them. The
// instruments' scripts have their slot's guard for this; the multi's belong
// to no slot. Editing threads (panels, host reads, the script editor) hold
// the guard while they use a multi script, so a refresh never changes one
// under them. The audio thread never waits on it: while a refresh runs it
// answers as if there were no multi script (IsRefreshing).

#include <atomic>
#include <cstdint>
#include <mutex>

class BMultiScriptGuard {
public:
    // An editing thread's use of the multi's scripts. Nests on one thread
    // (a refresh runs the scripts' init, which may read them again).
    std::unique_lock<std::recursive_mutex> Use() { return std::unique_lock<std::recursive_mutex>(users_); }

    // For the refresh's whole run. `controls` is the multi's control lock,
    // which the audio thread holds while it uses a multi script: taken once
    // after the flag is raised, so that a user that came before has let go
    // and one that comes after sees the flag.
    class Refresh {
    public:
        Refresh(BMultiScriptGuard& guard, std::mutex& controls) : guard_(guard), use_(guard.users_)
        {
            guard_.refreshing_.fetch_add(1, std::memory_order_relaxed);
            std::lock_guard<std::mutex> waitOut(controls);
        }
        ~Refresh() { guard_.refreshing_.fetch_sub(1, std::memory_order_relaxed); }
        Refresh(const Refresh&) = delete;
        Refresh& operator=(const Refresh&) = delete;

    private:
        BMultiScriptGuard& guard_;
        std::lock_guard<std::recursive_mutex> use_;
    };

    // Audio thread, holding the multi's control lock: whether a refresh is
    // at work on the scripts (then they must not be used).
    bool IsRefreshing() const { return refreshing_.load(std::memory_order_relaxed) > 0; }

private:
    std::recursive_mutex users_;
    std::atomic<int32_t> refreshing_{0};
};
