#pragma once
// What a voice's morph effects read of its instrument's morph maps: at voice
// start the layers of the voice's cell and the voice's own layer among them;
// when a map's cells are exchanged, nothing (the old nodes are about to be
// freed). Audio thread; allocates and locks nothing.

class BVoice;

void SetupMorphEffects(BVoice& voice);
void ForgetMorphNodes(BVoice& voice);
