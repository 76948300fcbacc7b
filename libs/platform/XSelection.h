#pragma once
// The X side of the clipboard: a connection and a hidden window of the
// clipboard's own, whose thread answers other programs' requests for the
// CLIPBOARD selection. A thread rather than the UI loop, so that other
// programs' pastes (and a clipboard manager's at exit) are answered while the
// UI thread is busy or waits.

#include "platform/Clipboard.h"

#include <string_view>

namespace platform::xselection {

class Server;

// Connects when a display is named; null otherwise (the clipboard then stays
// in the process). One server per selection (the drags' "XdndSelection"
// beside the clipboard); it lives until the program ends.
Server* connect(std::string_view selection = "CLIPBOARD");

// Takes the selection for `content`, replacing what the server served. False
// when another program keeps it.
bool own(Server& server, clipboard::Content content);
// Whether this program still owns the selection (no other program took it).
bool owns(Server& server);
// One block of what the server serves.
bool read(Server& server, std::string_view format, std::vector<uint8_t>& out);
// A copy of all of it.
clipboard::Content content(Server& server);
// The block the owning program gives for the target (its own connection,
// INCR transfers followed); false when no program owns the selection, it
// refuses the target or does not answer in time.
bool fetch(std::string_view target, std::vector<uint8_t>& out, std::string_view selection = "CLIPBOARD");
// The SAVE_TARGETS request to the clipboard manager, answered until it is done.
bool saveToManager(Server& server);

} // namespace platform::xselection
