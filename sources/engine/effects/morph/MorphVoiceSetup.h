#pragma once
// What a voice's morph effects read of its instrument's morph maps: the
// layers of the voice's cell and the voice's own layer among them, none when
// the map or its cells are missing. At voice start and whenever a map's cells
// are exchanged; with the engine's display record, which the effect writes
// when the editor follows it. Audio thread; allocates and locks nothing.

struct BDYXResponse;
struct BVoice;

void SetupMorphEffects(BVoice& voice, BDYXResponse* display);
