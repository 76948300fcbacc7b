#pragma once
// Resets of an instrument's effects while its processing is stopped, so that
// nothing of the old signal rings on when processing resumes.

class BOutputConfiguration;
class BProgram;

// Every effect stage of the program (aux bus, main bus, buses 0..15, then the
// send effects): stage buffers cleared, each slot's pending instance (else
// its active one) reset, and a pending instance takes over the active one's state.
void ResetAllProgramEffects(BProgram& program);
// The main bus chain and the send effects: each slot's pending instance, else its active one, reset.
void ResetInstrumentEffects(BProgram& program);
// The engine outputs' insert effects: each slot's second instance when it is
// live, else its first, reset; a second instance takes over the first one's state.
void ResetOutputEffects(BOutputConfiguration& outputs);
