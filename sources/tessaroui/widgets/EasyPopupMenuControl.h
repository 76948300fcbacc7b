#pragma once
// The application's list-based menu: the toolkit's menu control with the
// application's page fonts, sub-menu offset and page look, and a current
// entry that the button menus show as caption. UI thread only.

#include "vux/core/src/menus/PopupMenuControl.h"

#include <cstdint>

class EasyPopupMenuControl : public OV::VUX::PopupMenuControl {
public:
    static constexpr int32_t kPageFontId = 156;
    static constexpr int32_t kDisabledPageFontId = 157;
    static constexpr uint32_t kHighlightColour = 0xFFCFCFCF;

    EasyPopupMenuControl();
    ~EasyPopupMenuControl() override;

    // A press on the control while its menu is closed opens the menu where the control is.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    OV::VUX::DETAIL::StandardMenuControl* createLevel(const OV::VUX::DETAIL::MenuPath& path,
                                                      int32_t firstIndex) override;

    // Closes the pages and takes the control out of the popup layer, also
    // when it was shown without a page.
    void close();
    // The page fonts and sub-menu offset every page of this menu opens with.
    void applyPageSettings();

    bool isAttached() const { return attached_; }
    // Points into the current tree or is null; rebuilding the tree resets it.
    OV::VUX::DETAIL::MenuEntry* getCurrentEntry() const { return currentEntry_; }
    void setCurrentEntry(OV::VUX::DETAIL::MenuEntry* entry) { currentEntry_ = entry; }
    uint32_t getHighlightColour() const { return highlightColour_; }

private:
    bool attached_ = false;
    OV::VUX::DETAIL::MenuEntry* currentEntry_ = nullptr;
    uint32_t highlightColour_ = kHighlightColour;
};
