/*
 * Keeps the user's transfer consent, reads and edits event payloads, and holds the queue between
 * the callers that record events and the worker that sends them. enqueue turns an event into its
 * JSON form and merges the queue's properties into it, so a queued payload is complete apart from
 * the token. Items leave from the front through takeItems, or all at once through
 * takeForOfflineCache. The queue's methods here lock mutex_ themselves, as callers come from
 * several threads.
 */
#include "usagedata/TrackingClient.h"

#include "gp/Base64.h"
#include "usagedata/TrackingSettings.h"
#include "usagedata/UsageVocabulary.h"

#include <chrono>
#include <cmath>

namespace ov::zelk {

namespace {

constexpr const char* kAllowTransferSetting = "zelk-allow-transfer";

std::atomic<int>& transferConsentCache()
{
    static std::atomic<int> consent{0};
    return consent;
}

// The shape is checked first, so the get and the at below cannot throw.
ValueMap* payloadProperties(Value& payload)
{
    if (!isValidPayload(payload))
        return nullptr;
    return std::get_if<ValueMap>(&std::get<ValueMap>(payload.value).at(vocabulary::kProperties).value);
}

} // namespace

int64_t steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returns 1 for no stored answer, 2 for refused, 3 for allowed; 0 in the cache means not read yet.
// The application's own answer wins over the shared one: with none of its own and a shared 0, the
// result is 2. The 1 is cached too, so an answer stored later by another process shows only after
// resetTransferConsent.
int readTransferConsent()
{
    std::atomic<int>& consent = transferConsentCache();
    if (consent != 0)
        return consent;
    uint32_t stored = 0;
    int read = 1;
    if (readSettingNumber(applicationKey(), kAllowTransferSetting, stored) ||
        readSettingNumber(vocabulary::kSharedArea, kAllowTransferSetting, stored))
        read = stored != 0 ? 3 : 2;
    consent = read;
    return read;
}

void resetTransferConsent()
{
    transferConsentCache() = 0;
}

void storeTransferConsent(bool allowed)
{
    // The cache changes first, so the answer holds in this process even when the setting cannot be
    // written.
    transferConsentCache() = allowed ? 3 : 2;
    writeSettingNumber(applicationKey(), kAllowTransferSetting, allowed ? 1 : 0);
}

// An undecided user (1) passes here but not in isUploadAllowed, which asks for an explicit yes;
// the worker's canUpload uses the latter.
bool isTransferAllowed()
{
    return readTransferConsent() != 2;
}

bool isUploadAllowed()
{
    return readTransferConsent() == 3;
}

// The text "a" is "YQ==" in Base64 and ends the body as "YQ%3D%3D". The reserve is only an
// estimate; the string still grows when many characters need escaping.
std::string makeUploadBody(const std::string& payloadText)
{
    const std::string encoded =
        OV::GP::encodeBase64(reinterpret_cast<const uint8_t*>(payloadText.data()), payloadText.size());
    // A form body: '+' would arrive as a blank, '/' and '=' are percent-encoded too.
    std::string body = "ip=1&data=";
    body.reserve(body.size() + encoded.size() * 3 / 2);
    for (const char c : encoded) {
        if (c == '+')
            body += "%2B";
        else if (c == '/')
            body += "%2F";
        else if (c == '=')
            body += "%3D";
        else
            body += c;
    }
    return body;
}

bool isValidPayload(const Value& payload)
{
    const ValueMap* members = payload.get<ValueMap>();
    if (members == nullptr)
        return false;
    // Both lookups may miss, so each comparison with end() below has to stand before its iterator
    // is used. An empty properties record is accepted, an empty event name is not.
    const auto name = members->find(vocabulary::kEvent);
    const auto properties = members->find(vocabulary::kProperties);
    return name != members->end() && name->second.get<std::string>() != nullptr &&
           !name->second.get<std::string>()->empty() && properties != members->end() &&
           properties->second.kind() == Value::kMap;
}

bool payloadProperty(const Value& payload, const std::string& key, Value& out)
{
    if (!isValidPayload(payload))
        return false;
    const ValueMap& properties = *std::get<ValueMap>(payload.value).at(vocabulary::kProperties).get<ValueMap>();
    const auto found = properties.find(key);
    if (found == properties.end())
        return false;
    out = found->second;
    return true;
}

// Reduces the id to 32 bits, so signed and unsigned forms of one number compare equal: 4294967295
// gives -1 from either. A missing or non-numeric id gives 0, which callers take as no session.
int32_t payloadSessionId(const Value& payload, const std::string& key)
{
    Value id;
    if (!payloadProperty(payload, key, id))
        return 0;
    if (const int64_t* number = id.get<int64_t>())
        return int32_t(uint32_t(uint64_t(*number)));
    if (const uint64_t* number = id.get<uint64_t>())
        return int32_t(uint32_t(*number));
    // Converting a double outside the range of int32_t is undefined, hence the test: 7.9 gives 7,
    // while 3000000000.0, NaN and infinities give 0.
    if (const double* number = id.get<double>())
        return std::isfinite(*number) && std::fabs(*number) < 2147483648.0 ? int32_t(std::trunc(*number)) : 0;
    return 0;
}

bool setPayloadProperty(Value& payload, const std::string& key, const Value& value)
{
    ValueMap* properties = payloadProperties(payload);
    if (properties == nullptr)
        return false;
    (*properties)[cleanUtf8(key)] = toJson(value);
    return true;
}

void removePayloadProperty(Value& payload, const std::string& key)
{
    if (ValueMap* properties = payloadProperties(payload))
        properties->erase(key);
}

// A name lives in one of the two tables at a time: this erases a provider of that name,
// setComputedProperty erases a fixed value, and the later call wins.
void QueueState::setProperty(std::string name, Value value)
{
    // Kept in payload form, the name too: queueing then only copies them.
    name = cleanUtf8(name);
    Value payloadValue = toJson(value);
    std::lock_guard lock(mutex_);
    computedProperties_.erase(name);
    properties_[std::move(name)] = std::move(payloadValue);
}

void QueueState::setComputedProperty(std::string name, PropertyProvider provider)
{
    name = cleanUtf8(name);
    std::lock_guard lock(mutex_);
    properties_.erase(name);
    computedProperties_[std::move(name)] = std::move(provider);
}

void QueueState::enqueue(Event event, uint64_t context, HttpCallback onDone)
{
    std::lock_guard lock(mutex_);
    Value payload = toJson(event.body);
    // The event's own properties win; a provider is not asked for one it sets.
    if (ValueMap* properties = std::get_if<ValueMap>(&std::get<ValueMap>(payload.value)[vocabulary::kProperties].value)) {
        for (const auto& [name, value] : properties_)
            if (!event.hasProperty(name))
                properties->insert_or_assign(name, value);
        // Providers run with mutex_ held, so a slow one holds up every other user of the queue.
        for (const auto& [name, provider] : computedProperties_)
            if (!event.hasProperty(name))
                properties->insert_or_assign(name, toJson(provider(context)));
    }
    // Comes after the merge, so it replaces a value the event or the tables gave under this name.
    setPayloadProperty(payload, vocabulary::kWasCached, Value(uint64_t(0)));
    items_.push_back({std::move(payload), event.keepOnFailure, std::move(onDone)});
}

// For payloads that are already complete: no properties are merged, no callback is attached, and
// the item joins the end, behind events queued in the meantime.
void QueueState::enqueuePayload(Value payload)
{
    std::lock_guard lock(mutex_);
    items_.push_back({std::move(payload), true, {}});
}

bool QueueState::isEmpty()
{
    std::lock_guard lock(mutex_);
    return items_.empty();
}

size_t QueueState::size()
{
    std::lock_guard lock(mutex_);
    return items_.size();
}

std::vector<QueueItem> QueueState::takeItems(size_t count)
{
    std::lock_guard lock(mutex_);
    // Asking for more than there is yields what there is; an empty queue gives an empty batch.
    const size_t taken = std::min(count, items_.size());
    std::vector<QueueItem> batch(std::make_move_iterator(items_.begin()),
                                 std::make_move_iterator(items_.begin() + std::ptrdiff_t(taken)));
    items_.erase(items_.begin(), items_.begin() + std::ptrdiff_t(taken));
    return batch;
}

// Empties the queue, dropping items not marked keepOnFailure, and trims the oldest payloads to the
// limit by whole sessions. With limit 3 and sessions 7, 7, 7, 9, 9, cut starts at 2; the last
// dropped payload is of session 7, so cut moves on to 3 and the two of session 9 remain.
std::vector<Value> QueueState::takeForOfflineCache()
{
    std::vector<Value> kept;
    uint64_t limit = 0;
    std::string sessionKey;
    {
        std::lock_guard lock(mutex_);
        for (QueueItem& item : items_)
            if (item.keepOnFailure)
                kept.push_back(std::move(item.payload));
        items_.clear();
        limit = offlineCacheLimit_;
        sessionKey = sessionKey_;
    }
    if (kept.size() <= limit)
        return kept;
    // At least 1, as the size is above the limit here, so cut - 1 is a valid index.
    size_t cut = kept.size() - size_t(limit);
    // The oldest kept payload never belongs to a session whose older payloads were dropped.
    const int32_t dropped = payloadSessionId(kept[cut - 1], sessionKey);
    // Payloads without a session id all read as 0 and are not one session, so they are cut by
    // count alone.
    if (dropped != 0)
        while (cut < kept.size() && payloadSessionId(kept[cut], sessionKey) == dropped)
            ++cut;
    kept.erase(kept.begin(), kept.begin() + std::ptrdiff_t(cut));
    return kept;
}

void QueueState::setOfflineCache(std::string path, uint64_t limit)
{
    std::lock_guard lock(mutex_);
    offlineCachePath_ = std::move(path);
    offlineCacheLimit_ = limit;
    sessionKey_ = vocabulary::kSessionId;
}

} // namespace ov::zelk
