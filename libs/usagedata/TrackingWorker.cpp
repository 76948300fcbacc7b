/*
 * Sends the queued events from one background thread of lowest priority. run loops with mutex_
 * held and lets uploadNext take one step at a time: first the configuration download, then the
 * alias event, then batches. The lock is released during network work and while item callbacks
 * run. A failed step sets waitSeconds_, which the main loop turns into a pause. stop ends that
 * loop and leaves a drain without pauses, bounded by deadline_.
 */
#include "usagedata/TrackingClient.h"

#include "platform/ThreadName.h"
#include "platform/ThreadPriority.h"
#include "usagedata/TrackingIdentity.h"
#include "usagedata/UsageVocabulary.h"

namespace ov::zelk {

namespace {

// The longest single sleep in postAndWait, so a stop past its deadline is noticed within about 20
// ms instead of after the whole request time-out.
constexpr auto kPostWaitSlice = std::chrono::milliseconds(20);

SteadyTime steadyTimeOf(SteadyTime::rep ticks)
{
    return SteadyTime(SteadyTime::duration(ticks));
}

} // namespace

Worker::~Worker()
{
    bool running = false;
    {
        std::lock_guard lock(mutex_);
        running = running_;
    }
    if (running)
        stop(std::chrono::steady_clock::now() + std::chrono::seconds(5));
    // Never let a joinable thread reach std::thread's destructor.
    if (thread_.joinable()) {
        requestStop();
        thread_.join();
    }
}

void Worker::notify()
{
    // Taking the lock orders the wake-up after the waiter's last look.
    {
        std::lock_guard lock(mutex_);
    }
    condition_.notify_all();
}

bool Worker::isPausing()
{
    std::lock_guard lock(mutex_);
    return pausing_;
}

bool Worker::hasThread()
{
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

// deadline_ is an atomic tick count, so postAndWait can test it while mutex_ is released.
bool Worker::pastDeadline() const
{
    return std::chrono::steady_clock::now() >= steadyTimeOf(deadline_.load());
}

bool Worker::canUpload()
{
    return !requestInFlight_ && isUploadAllowed() && !queue_.isEmpty();
}

// Does nothing while a stop is requested or after close. A thread that is already there is kept,
// so repeated calls do not start a second one.
void Worker::start()
{
    if (stopRequested_)
        return;
    std::lock_guard lock(mutex_);
    if (closed_)
        return;
    running_ = true;
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void Worker::stop(SteadyTime deadline)
{
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        if (!running_) {
            // A refusal before the first start must not keep a later start from running.
            stopRequested_ = false;
            return;
        }
        // The flag and the deadline change under one lock, so run cannot leave its main loop for
        // this stop and still read the old deadline. The handle is moved out because the join must
        // happen without mutex_, which run needs to finish.
        running_ = false;
        deadline_ = deadline.time_since_epoch().count();
        thread = std::move(thread_);
    }
    requestStop();
    if (thread.joinable())
        thread.join();
    stopRequested_ = false;
}

// closed_ is set before stopping, so a start that comes in between or later cannot bring up a new
// thread. The lock ends first because stop takes it again.
void Worker::close(SteadyTime deadline)
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    stop(deadline);
}

void Worker::run()
{
    platform::setCurrentThreadName("ZELK_Worker");
    platform::setLowestThreadPriority(platform::currentKernelThreadId());
    std::unique_lock lock(mutex_);
    // The waits below have no predicate; a spurious wake-up only costs another pass, since each
    // pass tests everything again.
    while (running_) {
        if (stopRequested_ && queue_.isEmpty() && !configurationLoading_)
            break;
        // Taken anew on each pass, so a configuration that has just been downloaded supplies the
        // URL and token of the next step.
        configuration_ = TrackingConfiguration::current();
        if (waitSeconds_ != 0) {
            // Any wake-up ends the pause early, a new event's among them.
            pausing_ = true;
            condition_.wait_for(lock, std::chrono::seconds(waitSeconds_));
            pausing_ = false;
            waitSeconds_ = 0;
            continue;
        }
        if (canUpload())
            uploadNext(lock);
        else
            condition_.wait(lock);
    }
    // Drain without pauses until the deadline; a download still under way is
    // not waited for past it, so the exit keeps its bound.
    const SteadyTime deadline = steadyTimeOf(deadline_.load());
    while (!pastDeadline()) {
        if (stopRequested_ && queue_.isEmpty() && !configurationLoading_)
            break;
        configuration_ = TrackingConfiguration::current();
        if (canUpload())
            uploadNext(lock);
        else
            condition_.wait_until(lock, deadline);
    }
}

// Entered and left with the lock held. One call takes one step, so run can look at its stop
// conditions between steps.
void Worker::uploadNext(std::unique_lock<std::mutex>& lock)
{
    if (!configurationLoaded_ && !configurationLoading_) {
        // Both flags are set before unlocking, as onConfigurationDownloaded clears them under
        // mutex_ and may run before downloadConfiguration returns. Until then canUpload is false
        // and no second request starts.
        requestInFlight_ = true;
        configurationLoading_ = true;
        lock.unlock();
        client_.downloadConfiguration([this](bool ok) { onConfigurationDownloaded(ok); });
        lock.lock();
        return;
    }
    // No batch goes out before the alias has succeeded; a failed alias is tried again on a later
    // pass.
    if (!aliasSent_) {
        if (!requestInFlight_)
            aliasSent_ = sendAlias(lock);
        return;
    }
    std::vector<QueueItem> batch = queue_.takeItems(kBatchSize);
    const std::string body = encodeBatch(batch);
    std::string text;
    const bool ok = postAndWait(lock, body, text);
    // The callbacks run unlocked, so one that calls back into the worker, notify for instance,
    // does not block on mutex_.
    lock.unlock();
    for (QueueItem& item : batch) {
        if (!ok && item.keepOnFailure) {
            // encodeBatch puts in the token of the configuration then in force when the item is
            // sent again. The item returns without its callback, which is called once, below, with
            // the failure.
            removePayloadProperty(item.payload, vocabulary::kToken);
            queue_.enqueuePayload(item.payload);
        }
        if (item.onDone)
            item.onDone(ok, text);
    }
    // Destroys the callbacks and what they captured while the lock is still free.
    batch.clear();
    lock.lock();
}

// The list gets copies; the batch keeps its payloads, which uploadNext needs to put them back
// after a failure.
std::string Worker::encodeBatch(std::vector<QueueItem>& batch)
{
    ValueVector list;
    list.reserve(batch.size());
    for (QueueItem& item : batch) {
        setPayloadProperty(item.payload, vocabulary::kToken, Value(configuration_.token));
        list.push_back(item.payload);
    }
    return makeUploadBody(writeJson(Value(std::move(list))));
}

// Releases the lock for the request and takes it again before returning. The callback holds only a
// weak reference to the result, so an answer that comes after this function has given up is
// dropped. A URL that is refused unsent never calls back and ends as a time-out.
bool Worker::postAndWait(std::unique_lock<std::mutex>& lock, const std::string& body, std::string& text)
{
    auto result = std::make_shared<AsyncHttpResult>();
    requestInFlight_ = true;
    const std::string url = configuration_.serviceUrl;
    lock.unlock();
    client_.httpPost(url, body, resultCallback(result));
    const SteadyTime limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
    bool delivered = false;
    bool success = false;
    {
        std::unique_lock resultLock(result->mutex);
        // A stop past its deadline ends the wait too: the exit is never held.
        while (!delivered && std::chrono::steady_clock::now() < limit && !(stopRequested_ && pastDeadline()))
            delivered = result->condition.wait_for(resultLock, kPostWaitSlice, [&] { return result->delivered; });
        if (!delivered) {
            result->success = false;
            result->message = kTimeoutText;
        }
        success = result->success;
        text = result->message;
    }
    lock.lock();
    requestInFlight_ = false;
    if (!success)
        waitSeconds_ = kPauseSeconds;
    return success;
}

// Posts directly instead of through the queue, so no system properties are merged in and nothing
// is put back on failure: the next try builds a new event with a new random id.
bool Worker::sendAlias(std::unique_lock<std::mutex>& lock)
{
    const DistinctIdentity identity = computeDistinctId();
    Event alias(vocabulary::kCreateAlias, true);
    alias.property(vocabulary::kDistinctId) = "ALIAS" + newIdentifierText();
    alias.property(vocabulary::kAlias) = identity.distinctId;
    alias.property(vocabulary::kToken) = configuration_.token;
    std::string text;
    return postAndWait(lock, makeUploadBody(writeJson(toJson(alias.body))), text);
}

// Locks mutex_ itself, so it must be called without it. On failure configurationLoaded_ stays
// false, and uploadNext asks for the download again after the pause.
void Worker::onConfigurationDownloaded(bool ok)
{
    {
        std::lock_guard lock(mutex_);
        configurationLoaded_ = ok;
        configurationLoading_ = false;
        requestInFlight_ = false;
        if (!ok)
            waitSeconds_ = kPauseSeconds;
    }
    condition_.notify_all();
}

} // namespace ov::zelk
