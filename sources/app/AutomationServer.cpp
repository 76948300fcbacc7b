/*
 * Keeps at most one automation server in the process, in a function-local static that starting
 * fills and stopping empties. Its keywords are added once it is built.
 */
#include "app/AutomationServer.h"

#include "app/AutomationKeywords.h"
#include "app/CommandLine.h"
#include "engine/face/BProgramInstrument.h"
#include "robot/RobotServer.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

std::unique_ptr<RobotServer>& server()
{
    static std::unique_ptr<RobotServer> running;
    return running;
}

} // namespace

void StartAutomationServer(BProgramInstrument& rack)
{
    // The old server ends before the new one is built, so two never run together.
    server().reset();
    try {
        server() = std::make_unique<RobotServer>(&rack.Instrument(), CommandLine::VersionText());
        AddRackKeywords(server()->library(), rack.Engine());
    } catch (const std::runtime_error& error) {
        // The program runs on without it; a test tool finds nothing listening.
        std::fprintf(stderr, "Tessaro: %s\n", error.what());
    }
}

void StopAutomationServer() { server().reset(); }
