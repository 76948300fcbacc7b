/*
 * Builds the process names that count as the authoring tool and turns the process monitor's answer
 * into a signal sent once per change.
 */
#include "scrivointegration/ScrivoToolsMonitor.h"

#include <cstdlib>

namespace ov::scrivo {

std::vector<std::string> authoringToolNames()
{
    const char* prefix = std::getenv("TESSARO_AUTHORING_TOOL_PREFIX");
    // A variable that is set but empty counts as unset; otherwise the prefixed names would begin
    // with a dot.
    const std::string application = prefix != nullptr && *prefix != '\0' ? prefix : "com.orvelle";
    return {"ScrivoTools", "ScrivoToolsD", application + ".ScrivoTools",
            "Quillo Tools", "Quillo ToolsD", application + ".Quillo Tools"};
}

ScrivoToolsMonitor::ScrivoToolsMonitor(std::vector<std::string> names, int64_t intervalMs)
    : monitor_(std::move(names), intervalMs)
{
}

void ScrivoToolsMonitor::update()
{
    const bool running = monitor_.isRunning();
    // The new state is stored before the signal, so a listener that asks isRunning sees it.
    if (running_.exchange(running) != running)
        runningChanged.emit(running);
}

} // namespace ov::scrivo
