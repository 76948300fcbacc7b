/*
 * Reduces a path to the text shown for it and hands that to AddLine.
 */
#include "engine/core/VUXProgressDialogFrontend.h"

void VUXProgressDialogFrontend::AddPathLine(const BPath& path)
{
    std::string text;
    if (path.IsFile())
        path.GetFileName().FormatPlain(text, BPath::kStyleNative);
    else
        path.FormatPlain(text, BPath::kStyleNative);
    AddLine(text);
}
