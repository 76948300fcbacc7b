#pragma once
// The remote automation server of a rack, started only while the hidden
// test-automation switch is on.

class BInstrument;

// Replaces (and ends) a server started before.
void StartAutomationServer(BInstrument* rack);
void StopAutomationServer();
