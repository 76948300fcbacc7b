#pragma once
// The tracking client's requests: a GET of the configuration and the POSTs of
// event batches, each on a thread of its own whose callback receives the body
// of a 2xx answer or an error text. Every request can be cancelled, and every
// wait for one is bounded.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ov::zelk {

using SteadyTime = std::chrono::steady_clock::time_point;

// Called at most once; never for a cancelled request or a URL refused unsent.
using HttpCallback = std::function<void(bool ok, std::string text)>;

inline constexpr const char* kUploadContentType = "text/plain; charset=utf-8";
inline constexpr int kRequestTimeoutMs = 10000;
inline constexpr const char* kTimeoutText = "Timeout expired";
inline constexpr const char* kStatusText = "HTTP status code not in 2xx range";

// What a waiting thread reads once the callback of `resultCallback` ran.
struct AsyncHttpResult {
    bool success = false;
    std::string message;
    bool delivered = false;
    std::mutex mutex;
    std::condition_variable condition;

    // Until delivered or `until`; a time-out reads as false, "Timeout expired".
    void waitUntil(SteadyTime until);
    void wait(unsigned milliseconds) { waitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)); }
};

// Delivers into the result while its waiting side still holds it.
HttpCallback resultCallback(std::weak_ptr<AsyncHttpResult> result);

class HttpRequests {
public:
    HttpRequests() = default;
    HttpRequests(const HttpRequests&) = delete;
    HttpRequests& operator=(const HttpRequests&) = delete;
    // Cancels what still runs and joins every request thread.
    ~HttpRequests();

    void get(const std::string& url, HttpCallback callback);
    // A URL that is not http or https makes no request and drops the callback.
    void post(const std::string& url, std::string body, HttpCallback callback);
    // Waits for the latest request to end, at most until `deadline`; true when it ended.
    bool awaitLast(SteadyTime deadline);
    void cancelAll();

private:
    struct Request {
        std::thread thread;
        std::mutex mutex;
        std::condition_variable condition;
        bool finished = false;
    };
    void launch(std::string method, std::string url, std::string body, HttpCallback callback);
    // Joins the threads of finished requests; with `mutex_` held.
    void reapFinished();

    std::mutex mutex_;
    std::vector<std::shared_ptr<Request>> requests_;
    std::shared_ptr<Request> last_;
    std::atomic<bool> cancelled_{false};
};

} // namespace ov::zelk
