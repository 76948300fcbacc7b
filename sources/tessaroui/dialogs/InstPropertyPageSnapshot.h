#pragma once
// The snapshot page of the instrument options: the folder the instrument's
// user snapshots are saved in (opened in the desktop's file browser, made
// first when the user agrees), the folder of its factory snapshots, and
// whether its snapshot menu lists them.

#include "tessaroui/dialogs/InstPropertiesDialog.h"

#include <cstdint>
#include <string>
#include <utility>

class InstPropertyPageSnapshot : public InstPropertyPage {
public:
    static constexpr const char* kTypeName = "InstPropertyPageSnapshot";
    static constexpr int32_t kUserLineIds[2] = {11, 8};
    static constexpr int32_t kFactoryLineIds[2] = {9, 12};
    static constexpr int32_t kShowUserFolderId = 44;
    static constexpr int32_t kShowFactoryId = 25;
    static constexpr int32_t kResetId = 45;

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The factory folder's text, or why there is none; `force` shows the
    // folder even when it does not exist.
    void ShowFactoryFolder(bool force);
    // A text too wide for the first line: that line takes about nine tenths
    // of the characters that fit, the second the rest.
    static std::pair<std::string, std::string> SplitPath(const std::string& text, int32_t textWidth,
                                                         int32_t lineWidth);

private:
    void ShowTwoLines(const int32_t (&ids)[2], const std::string& text);
    void OpenUserFolder();
};
