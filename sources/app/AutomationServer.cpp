#include "app/AutomationServer.h"

// Nothing to start: no remote automation server exists yet.
void StartAutomationServer(BInstrument*) {}

void StopAutomationServer() {}
