#include "usagedata/BUsageData.h"

#include "usagedata/TrackingConfiguration.h"
#include "usagedata/UsageTimeTracker.h"
#include "usagedata/UsageVocabulary.h"

BUsageData::State& BUsageData::state()
{
    static State instance;
    return instance;
}

void BUsageData::setGlobalProperty(const std::string& name, UsageValue value)
{
    std::lock_guard lock(state().mutex);
    state().properties[name] = std::move(value);
}

void BUsageData::init(const std::string& applicationKey, const std::string& startEvent, int32_t flavour)
{
    ov::zelk::startClient(applicationKey, flavour);
    std::lock_guard lock(state().mutex);
    state().applicationKey = applicationKey;
    state().startEvent = startEvent;
    state().properties[ov::zelk::vocabulary::kAppFlavour] = std::string(ov::zelk::flavourName(flavour));
}

void BUsageData::start()
{
    std::lock_guard lock(state().mutex);
    state().started = true;
}

void BUsageData::finishUsageData()
{
    UsageTimeTracker& tracker = UsageTimeTracker::instance();
    for (const std::string& name : tracker.runningTimerNames())
        tracker.stopTimer(name);
}

std::map<std::string, UsageValue> BUsageData::globalProperties()
{
    std::lock_guard lock(state().mutex);
    return state().properties;
}

std::string BUsageData::applicationKey()
{
    std::lock_guard lock(state().mutex);
    return state().applicationKey;
}

std::string BUsageData::startEvent()
{
    std::lock_guard lock(state().mutex);
    return state().startEvent;
}

bool BUsageData::isStarted()
{
    std::lock_guard lock(state().mutex);
    return state().started;
}
