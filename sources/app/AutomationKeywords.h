#pragma once
// The automation server's keywords that drive the rack: instruments and banks
// made, loaded, saved, named and removed, MIDI played, scripts set and read.
// Registered under the product's name ("Tessaro Add Program"); their handlers
// run on the UI thread and call the engine's operations.

class BEngineOperations;
namespace ov::robot::detail {
class remote_library;
}

void AddRackKeywords(ov::robot::detail::remote_library& library, BEngineOperations& engine);
