#pragma once
// A cancel switch mixed into timer jobs that work in slices on the UI thread:
// after Cancel the job runs its current slice once more and then reports that
// it is finished, so it ends as a job that ran out of work.

#include <atomic>
#include <utility>

class CancelableJobBase {
public:
    virtual ~CancelableJobBase() = default;
    virtual void Cancel() { cancelled_.store(true); }
    bool IsCancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

template <typename T>
class CancelableJob0 : public T, public CancelableJobBase {
public:
    template <typename Listener>
    explicit CancelableJob0(Listener listener) : T(listener) {}

    bool step() override
    {
        const bool more = T::step();
        return more && !IsCancelled();
    }
};

template <typename T>
class CancelableJob1 : public T, public CancelableJobBase {
public:
    template <typename Listener>
    CancelableJob1(Listener listener, bool flag) : T(listener, flag, 0) {}

    bool step() override
    {
        const bool more = T::step();
        return more && !IsCancelled();
    }
};
