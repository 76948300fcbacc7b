#pragma once
// The morph commands of the edited instrument: a new morph layer from the
// selected zones, the morph map editor, from which a layer can be analysed
// again, and the automatic velocity morph. The mapping editor's Edit menu
// and the morph filter's panel open them. UI thread.

class Module;

// "Create morph layer": the selected zones that have a sample, analysed with
// the layer dialog's settings; the engine's refusals shown as messages.
void CreateMorphLayer(Module& from);
// "Create morph map": the instrument's maps and layers edited on copies;
// OK writes back what changed, any other ending keeps the instrument's.
void OpenMorphMapEditor(Module& from);
// "Auto add OMT velocity morph": after the user's OK, the selected zones
// morph by velocity through a filter in each of their groups; a refusal is
// shown as the engine words it.
void AddAutoVelocityMorph(Module& from);
