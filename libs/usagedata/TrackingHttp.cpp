/*
 * Runs each HTTP request on a thread of its own and reports the outcome through a callback on that
 * thread. launch files a record per request in requests_ and the newest in last_, both guarded by
 * mutex_, while a record's own mutex guards its finished flag. Threads that have ended are joined
 * at the next launch, the rest by the destructor. cancelAll is final: nothing resets cancelled_,
 * and launch then starts no request.
 */
#include "usagedata/TrackingHttp.h"

#include "platform/HttpRequest.h"
#include "platform/ThreadName.h"

namespace ov::zelk {

void AsyncHttpResult::waitUntil(SteadyTime until)
{
    std::unique_lock lock(mutex);
    if (!condition.wait_until(lock, until, [this] { return delivered; })) {
        success = false;
        message = kTimeoutText;
    }
}

HttpCallback resultCallback(std::weak_ptr<AsyncHttpResult> result)
{
    return [result = std::move(result)](bool ok, std::string text) {
        const std::shared_ptr<AsyncHttpResult> record = result.lock();
        if (!record)
            return;
        std::lock_guard lock(record->mutex);
        record->success = ok;
        record->message = std::move(text);
        record->delivered = true;
        record->condition.notify_all();
    };
}

HttpRequests::~HttpRequests()
{
    cancelAll();
    // The list is emptied under the lock but joined without it: a callback still running may call
    // get or post, and launch needs mutex_.
    std::vector<std::shared_ptr<Request>> requests;
    {
        std::lock_guard lock(mutex_);
        requests.swap(requests_);
        last_.reset();
    }
    for (const std::shared_ptr<Request>& request : requests)
        request->thread.join();
}

void HttpRequests::get(const std::string& url, HttpCallback callback)
{
    launch("GET", url, {}, std::move(callback));
}

void HttpRequests::post(const std::string& url, std::string body, HttpCallback callback)
{
    if (!platform::isHttpUrl(url))
        return;
    launch("POST", url, std::move(body), std::move(callback));
}

void HttpRequests::cancelAll()
{
    cancelled_ = true;
}

bool HttpRequests::awaitLast(SteadyTime deadline)
{
    std::shared_ptr<Request> last;
    {
        std::lock_guard lock(mutex_);
        last = last_;
    }
    if (!last)
        return true;
    std::unique_lock lock(last->mutex);
    return last->condition.wait_until(lock, deadline, [&] { return last->finished; });
}

// A request thread sets finished as its last step, so the join is short. A callback that starts
// another request gets here on its own thread, but its record is not finished yet, so no thread
// joins itself.
void HttpRequests::reapFinished()
{
    for (auto it = requests_.begin(); it != requests_.end();) {
        bool finished = false;
        {
            std::lock_guard lock((*it)->mutex);
            finished = (*it)->finished;
        }
        if (finished) {
            (*it)->thread.join();
            it = requests_.erase(it);
        } else {
            ++it;
        }
    }
}

void HttpRequests::launch(std::string method, std::string url, std::string body, HttpCallback callback)
{
    // Held until the record is listed, so that no other call meets a request whose thread handle
    // is not stored yet.
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return;
    reapFinished();
    auto request = std::make_shared<Request>();
    request->thread = std::thread([this, request, method = std::move(method), url = std::move(url),
                                   body = std::move(body), callback = std::move(callback)]() {
        platform::setCurrentThreadName("ZELK_Request");
        const platform::HttpResponse response =
            platform::httpRequest(method, url, body, method == "POST" ? kUploadContentType : "", kRequestTimeoutMs,
                                  &cancelled_);
        if (!response.cancelled && callback) {
            // Integer division keeps the hundreds: 204 / 100 is 2 and passes, 304 / 100 is 3 and
            // reports kStatusText.
            if (!response.received)
                callback(false, response.error);
            else if (response.status / 100 != 2)
                callback(false, kStatusText);
            else
                callback(true, response.body);
        }
        // Comes after the callback has returned, so awaitLast covers the callback's work too.
        std::lock_guard done(request->mutex);
        request->finished = true;
        request->condition.notify_all();
    });
    requests_.push_back(request);
    last_ = std::move(request);
}

} // namespace ov::zelk
