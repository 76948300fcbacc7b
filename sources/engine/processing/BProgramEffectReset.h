#pragma once
// Resets of an instrument's effects while its processing is stopped, so that
// nothing of the old signal rings on when processing resumes.

class BProgram;

// Every effect stage of the program (aux bus, main bus, buses 0..15, then the
// send effects): stage buffers cleared, each slot's pending instance (else
// its active one) reset, and a pending instance takes over the active one's state.
void ResetAllProgramEffects(BProgram& program);
// The main bus chain and the send effects: each slot's pending instance, else its active one, reset.
void ResetInstrumentEffects(BProgram& program);
