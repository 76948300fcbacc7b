/*
 * Shows a file in the file manager, using the container file for a path inside one; a target that
 * is not a file is opened directly.
 */
#include "tessaroui/dialogs/ShowInFileBrowser.h"

#include "formats/files/BPath.h"
#include "uia/ShellHelpers.h"

void ShowInFileBrowser(const BPath& path)
{
    const BPath target = path.GetContainerFilePath().IsEmpty() ? path : path.GetContainerFilePath();
    if (target.IsEmpty()) return;
    if (!target.IsFile()) {
        OV::UIA::openWith(target.ToString());
        return;
    }
    if (OV::UIA::showItemInFileManager(target.ToString())) return;
    // Falls back to opening the folder.
    OV::UIA::openWith(target.GetFolder().ToString());
}
