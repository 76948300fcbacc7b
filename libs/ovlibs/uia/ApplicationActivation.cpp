/*
 * Turns the focus changes of single windows into one activated and one deactivated event for the
 * application. A gain is reported at once, a loss through a posted job that checks again when it
 * runs. Both rely on activeApplication to suppress repeats.
 */
#include "uia/ApplicationActivation.h"

#include "uia/Application.h"
#include "uia/WindowEvents.h"

#include "platform/NativeWindow.h"

namespace OV::UIA {

namespace application_activation {

// The application that was told it is active (UI thread only): a later
// application object starts inactive.
Application* activeApplication = nullptr;

} // namespace application_activation

void noteTopLevelFocusGained()
{
    Application* application = Application::instance();
    if (application == nullptr || application_activation::activeApplication == application)
        return;
    application_activation::activeApplication = application;
    application->handleEvent(ApplicationEvent::kActivated, nullptr, 0);
}

void noteTopLevelFocusLost()
{
    Application* application = Application::instance();
    if (application == nullptr || application_activation::activeApplication != application)
        return;
    application->postJob([application] {
        // Checked again because the application may have been replaced, an earlier job may have
        // reported the loss, or another window of the process may have taken the focus.
        if (Application::instance() != application || application_activation::activeApplication != application ||
            platform::NativeWindow::processHasFocus())
            return;
        application_activation::activeApplication = nullptr;
        application->handleEvent(ApplicationEvent::kDeactivated, nullptr, 0);
    });
}

} // namespace OV::UIA
