#pragma once
// A new instrument or an empty instrument bank in a free slot of the rack, as
// the file menu and the automation server ask. UI thread. A full rack gives -1
// and changes nothing.

#include <cstdint>

class BEngine;

// The default instrument in the first free slot from the rack's page on
// (wrapping round to slot 0), which becomes the page; its program index, or -1.
// It comes up unmuted, and silenced while another slot is soloed.
int32_t NewDefaultInstrument(BEngine& engine);
// An empty bank in the lowest free slot, whatever the page; the slot, or -1.
int32_t NewInstrumentBank(BEngine& engine);
