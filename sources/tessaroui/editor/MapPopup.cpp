/*
 * Supplies the title, ids and stored sizes with which EditorPopup runs the mapping editor's
 * window, and hands its prepare and refresh calls on to the editor panel.
 */
#include "tessaroui/editor/MapPopup.h"

#include "formats/files/BAppSettings.h"
#include "tessaroui/editor/MapEditorModule.h"

namespace {

// The sizes are read from the settings at each call, not kept here. The last function returns a
// reference, so assigning through it changes the setting itself.
const EditorPopup::Kind kMapPopupKind{
    MapPopup::kTitle, MapPopup::kFormId, MapPopup::kSizeMenuId,
    // The settings' least width and size A's least height.
    OV::UIA::Size{619, 353},
    [] {
        const BAppSettings& s = BAppSettings::Get();
        return std::array<OV::UIA::Size, 3>{OV::UIA::Size{s.mapPopupWidth_A, s.mapPopupHeight_A},
                                            OV::UIA::Size{s.mapPopupWidth_B, s.mapPopupHeight_B},
                                            OV::UIA::Size{s.mapPopupWidth_C, s.mapPopupHeight_C}};
    },
    []() -> int32_t& { return BAppSettings::Get().lastViewSizeMapPopup; }};

} // namespace

MapPopup::MapPopup(OV::VUX::ResourceManager* resources, OV::UIA::WindowBase* parent, ModuleHost* host,
                   OV::VUX::FormManager* mainFormManager)
    : EditorPopup(kMapPopupKind, resources, parent, host, mainFormManager)
{
}

// Null when there is no panel form or it is of another type, so callers must test the result.
MapEditorModule* MapPopup::GetPanel() const { return dynamic_cast<MapEditorModule*>(panelForm()); }

void MapPopup::preparePanel()
{
    if (MapEditorModule* panel = GetPanel()) panel->PrepareForPopup();
}

void MapPopup::refreshPanel()
{
    if (MapEditorModule* panel = GetPanel()) panel->RefreshFromEngine();
}
