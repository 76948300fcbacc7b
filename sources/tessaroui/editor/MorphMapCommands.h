#pragma once
// The two morph commands of the edited instrument: a new morph layer from
// the selected zones, and the morph map editor, from which a layer can be
// analysed again. The mapping editor's Edit menu and the morph filter's
// panel both open them. UI thread.

class Module;

// "Create morph layer": the selected zones that have a sample, analysed with
// the layer dialog's settings; the engine's refusals shown as messages.
void CreateMorphLayer(Module& from);
// "Create morph map": the instrument's maps and layers edited on copies;
// OK writes back what changed, any other ending keeps the instrument's.
void OpenMorphMapEditor(Module& from);
