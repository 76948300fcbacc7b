/*
 * Receives application-wide native events through one static sink and turns them into a keyboard
 * layout refresh, or a monitor list rebuild followed by an application event. Start registers the
 * sink and stop replaces it with null.
 */
#include "uia/SystemChangeEvents.h"

#include "uia/Application.h"
#include "uia/KeyCodes.h"
#include "uia/Monitors.h"
#include "uia/WindowEvents.h"

#include "platform/NativeWindow.h"

namespace OV::UIA {

namespace system_change_events {

class Sink : public platform::NativeEventSink {
public:
    void onApplicationEvent(const platform::NativeEvent& event) override
    {
        if (event.type == platform::NativeEventType::kKeymapChanged) {
            refreshLayout();
        } else if (event.type == platform::NativeEventType::kDisplayChanged) {
            // A tracked list is rebuilt before the application is told, so its handler finds the
            // new monitors.
            if (monitorList().isTracking())
                rebuildMonitorList();
            if (Application* application = Application::instance())
                application->handleEvent(ApplicationEvent::kDisplayChanged, nullptr, 0);
        }
    }
};

Sink sink;

} // namespace system_change_events

void startSystemChangeEvents()
{
    platform::NativeWindow::setApplicationSink(&system_change_events::sink);
}

void stopSystemChangeEvents()
{
    platform::NativeWindow::setApplicationSink(nullptr);
}

} // namespace OV::UIA
