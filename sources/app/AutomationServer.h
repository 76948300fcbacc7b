#pragma once
// The remote automation server of a rack, with the keywords that drive it,
// started only while the hidden test-automation switch is on.

class BProgramInstrument;

// Replaces (and ends) a server started before.
void StartAutomationServer(BProgramInstrument& rack);
void StopAutomationServer();
