#pragma once
// Shows a path in the desktop's file manager: a file (for a path into a
// container, the container file) selected in its folder, else the folder
// that holds it opened; a folder opened. Nothing is reported when neither
// works. UI thread; it may wait up to two seconds for the file manager.

class BPath;

void ShowInFileBrowser(const BPath& path);
