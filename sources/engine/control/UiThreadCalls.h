#pragma once
// Work a server's worker hands to the UI thread, where the rack is read
// without racing the editors, waiting for the answer. The owner cancels
// every wait before it joins the workers, so no worker waits on a UI thread
// that is busy destroying their server.

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

class UiThreadCalls {
public:
    // Worker thread. Throws what the job threw, or std::runtime_error once cancelled.
    template <class T>
    T call(std::function<T()> job)
    {
        std::optional<T> answer;
        run([&] { answer = job(); });
        return std::move(*answer);
    }
    // UI thread: ends every wait; jobs still queued do nothing.
    void cancelAll();

private:
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool cancelled = false;
        std::exception_ptr failure;
    };
    void run(std::function<void()> job);

    std::mutex mutex_;
    std::vector<std::weak_ptr<Pending>> pending_;
    bool cancelled_ = false;
};
