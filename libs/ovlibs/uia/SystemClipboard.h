#pragma once
// The system clipboard in clipboard formats: text goes to other programs as
// UTF-8 text, file lists as file URIs ("text/uri-list"), every other format
// as its block under its registered name.

#include "uia/ClipBoardFormat.h"

namespace OV::UIA {

// Replaces what the clipboard held with the format; false, with the
// clipboard as it was, when the format cannot be written or the clipboard
// cannot be taken.
bool copyToClipboard(const ClipBoardFormat& format);
// False when the clipboard holds no such format.
bool pasteFromClipboard(ClipBoardFormat& format);
// Hands the clipboard to a running clipboard manager, so that what this
// program copied outlives it; false when none took it.
bool flushClipboard();

} // namespace OV::UIA
