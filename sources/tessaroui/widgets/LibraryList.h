#pragma once
// A folder browser inside one content library: its "Instruments" folder, its
// "Multis" folder, or freely from its root. One column of folders, then the
// instruments, banks and multis of the shown folder; a double click enters a
// folder or asks the owner to load a file.

#include "formats/files/BPath.h"
#include "vux/core/src/lists/ListControl.h"

#include <filesystem>
#include <vector>

// What a library list tells its listeners (after 100106/100107 of the base).
namespace LibraryListNotice {
constexpr int32_t kFolderShown = 100201;
constexpr int32_t kFileOpened = 100202;
constexpr int32_t kContextMenu = 100203;
constexpr int32_t kFolderChanged = 100204;
} // namespace LibraryListNotice

struct LibraryListEventInfo {
    int32_t code = 1000;
    void* event = nullptr;
    int32_t row = -1;
    int32_t column = -1;
    uint32_t modifiers = 0;
    BPath path;
    int32_t mode = 0;
};

class LibraryList : public OV::VUX::ListControl {
public:
    static const char* TypeName() { return "LibraryList"; }
    enum Mode : int32_t { kInstruments = 0, kMultis = 1, kBrowse = 2 };
    // Icon frames of picture A.
    enum Icon : int32_t { kFolderIcon = 0, kFolderSelectedIcon = 1, kUpSelectedIcon = 2, kInstrumentIcon = 3,
                          kMultiIcon = 4, kUpIcon = 5 };
    // The library icon strip every library list loads.
    static uint32_t libraryIconPictureId;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void invalidate(uint32_t bits) override;
    void attach(OV::VUX::ControlParent* parent) override;

    // 0, or -1 when the root is empty or cannot be listed.
    int32_t SetLibraryRoot(const BPath& root, int32_t libraryId, int32_t subId);
    void SetMode(int32_t newMode);
    int32_t GetMode() const { return mode; }
    bool HasInstrumentsFolder() const { return !instrumentsBase.empty(); }
    bool HasMultisFolder() const { return !multisBase.empty(); }
    // Below the root; false when the folder lies outside the mode's base.
    bool SetCurrentFolder(int32_t forMode, const std::filesystem::path& relative);
    int32_t Refresh();
    BPath GetCurrentFolder(int32_t forMode = -1) const;
    bool CanGoUp() const;
    void HighlightRow(int32_t row, bool selected);
    bool GetSelectedPaths(std::vector<BPath>& out) const;
    const BPath& GetLibraryRoot() const { return root; }

private:
    std::filesystem::path& folderOf(int32_t forMode);
    const std::filesystem::path& folderOf(int32_t forMode) const;
    const std::filesystem::path& baseOf(int32_t forMode) const;
    std::filesystem::path absoluteFolder(int32_t forMode) const;
    bool openRow(int32_t row, void* event);
    void notify(int32_t code, void* event, int32_t row, const BPath& path);

    int32_t libraryKey[2] = {0, 0};
    bool invalidating = false;
    BPath root;
    std::filesystem::path rootFolder;
    // Relative to the root; the bases are the folders found at SetLibraryRoot.
    std::filesystem::path instrumentsFolder;
    std::filesystem::path multisFolder;
    std::filesystem::path freeFolder;
    std::filesystem::path instrumentsBase;
    std::filesystem::path multisBase;
    int32_t mode = kInstruments;
    bool hasUpRow = false;
    // The names of the shown folder's entries, as listed.
    std::vector<std::pair<std::string, bool>> entries;
};

// A dialog's list: rows of text only, never an icon.
class DialogList : public OV::VUX::ListControl {
public:
    static const char* TypeName() { return "DialogList"; }

protected:
    void paintRow(OV::UIA::Picture& picture, int32_t row, const OV::GP::Rect& rect) override;
};
