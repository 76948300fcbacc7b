#pragma once
// The infos page of the instrument options: the instrument's icon, chosen
// in a strip of the built-in icons, its description, author (eight characters, also the author given to new instruments), web
// link and three categories. A text is stored as it is typed; an emptied
// text leaves what the instrument holds.

#include "tessaroui/dialogs/InstPropertiesDialog.h"

#include <cstdint>

class ZurIconListSubForm;

class InstPropertyPageInfo : public InstPropertyPage {
public:
    static constexpr const char* kTypeName = "InstPropertyPageInfo";
    static constexpr int32_t kIconStripId = 1;
    static constexpr int32_t kDescriptionId = 2;
    static constexpr int32_t kAuthorId = 3;
    static constexpr int32_t kWebLinkId = 7;
    static constexpr int32_t kCategoryMenuIds[3] = {4, 5, 6};
    static constexpr size_t kAuthorLength = 8;

    void initialize() override;
    void UpdateFromInstrument() override;
    // Also to the icon strip.
    void SetInstrument(BEngine* engine, int32_t programIndex) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // Null when the form has no strip.
    ZurIconListSubForm* GetIconStrip() const;

private:
    void StoreAuthor();
    void StoreCategory(int32_t position);
    // The link as stored, cut to its length.
    void ShowStoredLink();
};
