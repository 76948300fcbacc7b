#pragma once
// The effects' sine table (one period in steps of 2 pi / 4096) and arc-sine
// table (from -1 in steps of 1/512), filled at start-up.

void FillEffectTables();
