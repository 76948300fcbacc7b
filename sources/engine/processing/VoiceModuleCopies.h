#pragma once
// A voice's copies of its group's modules: made at voice start, kept while
// their group module keeps its serial, renewed when it changes.

class BGroup;
struct BVoice;

// Brings `voice`'s module copies in line with the live slots of `group`:
// copies whose module kept its serial keep their running state, new modules
// are copied afresh and set up for the voice, and every copy takes its group
// module's settings. False only when the voice needed a new copy block and got
// none; its copies are then gone and the caller drops it. Runs on the thread
// that owns the voices.
bool SyncVoiceModules(BGroup& group, BVoice& voice);
