#pragma once
// The infos page of the instrument options: the instrument's description,
// author (eight characters, also the author given to new instruments), web
// link and three categories. A text is stored as it is typed; an emptied
// text leaves what the instrument holds.

#include "tessaroui/dialogs/InstPropertiesDialog.h"

#include <cstdint>

class InstPropertyPageInfo : public InstPropertyPage {
public:
    static constexpr const char* kTypeName = "InstPropertyPageInfo";
    static constexpr int32_t kDescriptionId = 2;
    static constexpr int32_t kAuthorId = 3;
    static constexpr int32_t kWebLinkId = 7;
    static constexpr int32_t kCategoryMenuIds[3] = {4, 5, 6};
    static constexpr size_t kAuthorLength = 8;

    void initialize() override;
    void UpdateFromInstrument() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

private:
    void StoreAuthor();
    void StoreCategory(int32_t position);
};
