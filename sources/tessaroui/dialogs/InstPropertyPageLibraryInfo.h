#pragma once
// The infos page of the instrument options for an instrument of a library:
// the library's name, the instrument's folder, the copyright and description
// (the instrument's own, else the library's texts) and two pictures (the
// instrument's own, else the library's). It shows and stores nothing else.

#include "tessaroui/dialogs/InstPropertiesDialog.h"

#include <cstdint>
#include <string>

class BLibraryInfo;

class InstPropertyPageLibraryInfo : public InstPropertyPage {
public:
    static constexpr const char* kTypeName = "InstPropertyPageLibraryInfo";
    static constexpr int32_t kFormId = 195;
    static constexpr int32_t kLibraryNameId = 28;
    static constexpr int32_t kFolderId = 6;
    static constexpr int32_t kCopyrightId = 30;
    static constexpr int32_t kDescriptionId = 38;
    static constexpr int32_t kPictureOneId = 4;
    static constexpr int32_t kPictureTwoId = 2;
    static constexpr int32_t kShowReadmeId = 33;
    // The pictures' entries in the window's picture manager: below the ids of
    // the pictures instruments bring along, named by no resource.
    static constexpr uint32_t kPictureOneResourceId = 49990;
    static constexpr uint32_t kPictureTwoResourceId = 49991;
    // An instrument's own picture is shown at most this large.
    static constexpr int32_t kOwnPictureWidth = 120;
    static constexpr int32_t kOwnPictureHeight = 80;
    static constexpr const char* kNoLibraryText = "No Library Found";
    static constexpr const char* kNoPathText = "< no path >";

    // An instrument of an installed library, or one whose script gave it
    // library texts or pictures of its own.
    static bool IsForInstrument(const BProgram& program);

    void initialize() override;
    // The named picture of the instrument's library into the label, scaled to
    // the label's size; false when the library has no such picture or it does
    // not decode.
    bool LoadLibraryPicture(const std::string& name, int32_t labelId);

private:
    void ShowPicture(int32_t labelId, uint32_t resourceId, int32_t which, const char* missingText);
    // The decoded picture into the label's own picture entry, at that size.
    bool SetLabelPicture(int32_t labelId, uint32_t resourceId, const std::string& bytes, int32_t width,
                         int32_t height, bool clampToOwnSize);

    const BLibraryInfo* library_ = nullptr;
};
