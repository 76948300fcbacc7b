#include "app/AutomationServer.h"

#include "app/CommandLine.h"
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

void StartAutomationServer(BInstrument* rack)
{
    server().reset();
    try {
        server() = std::make_unique<RobotServer>(rack, CommandLine::VersionText());
    } catch (const std::runtime_error& error) {
        // The program runs on without it; a test tool finds nothing listening.
        std::fprintf(stderr, "Tessaro: %s\n", error.what());
    }
}

void StopAutomationServer() { server().reset(); }
