#pragma once
// The source modes' two range constants, ln 0.3 and ln 333.3333, set at start-up.

void SetSourceModeRanges();
