#pragma once
// The process-wide switch that lets filters run spans of 32 samples or more
// four channels at a time through the render context's scratch area. It
// follows the processor's SSE bit and is set once at start-up.

// Copies the SSE bit of the processor-feature word into the switch.
void UpdateVectorSwitches();
bool IsVectorSwitchOn();
