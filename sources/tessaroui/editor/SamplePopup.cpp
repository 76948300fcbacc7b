/*
 * Supplies the popup window with its fixed data, the title, ids and sizes, and passes the base
 * class's prepare and refresh calls on to the wave editor panel inside it.
 */
#include "tessaroui/editor/SamplePopup.h"

#include "formats/files/BAppSettings.h"
#include "tessaroui/editor/SampleEditorModule.h"

namespace {

// The sizes are read from the settings at each call, so later changes to them count. The last
// function returns a reference, through which the base class can also store the chosen view size.
const EditorPopup::Kind kSamplePopupKind{
    SamplePopup::kTitle, SamplePopup::kFormId, SamplePopup::kSizeMenuId,
    // The settings' least width and size A's least height.
    OV::UIA::Size{619, 364},
    [] {
        const BAppSettings& s = BAppSettings::Get();
        return std::array<OV::UIA::Size, 3>{OV::UIA::Size{s.samplePopupWidth_A, s.samplePopupHeight_A},
                                            OV::UIA::Size{s.samplePopupWidth_B, s.samplePopupHeight_B},
                                            OV::UIA::Size{s.samplePopupWidth_C, s.samplePopupHeight_C}};
    },
    []() -> int32_t& { return BAppSettings::Get().lastViewSizeSamplePopup; }};

} // namespace

SamplePopup::SamplePopup(OV::VUX::ResourceManager* resources, OV::UIA::WindowBase* parent, ModuleHost* host,
                         OV::VUX::FormManager* mainFormManager)
    : EditorPopup(kSamplePopupKind, resources, parent, host, mainFormManager)
{
}

// Null while there is no panel or it is of another type; the two overrides below then do nothing.
SampleEditorModule* SamplePopup::GetPanel() const { return dynamic_cast<SampleEditorModule*>(panelForm()); }

void SamplePopup::preparePanel()
{
    if (SampleEditorModule* panel = GetPanel()) panel->PrepareForPopup();
}

void SamplePopup::refreshPanel()
{
    if (SampleEditorModule* panel = GetPanel()) panel->RefreshFromEngine();
}
