#pragma once
// One installed content library in the libraries tab: its name, the
// Instruments and Multis (or Browse) buttons, and when expanded a file list
// of the library's folders through which files are loaded or dragged into
// the rack. A library whose content is gone offers Locate and Hide.

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/menus/MenuDataTreeNode.h"

#include <filesystem>
#include <memory>
#include <vector>

class BLibraryInfo;
class BPath;
class BrowserLibraries;
class BrowserListDropData;
class ButtonMenuControl2;
class LibraryItem;
class LibraryList;
class PanelFormServices;

namespace OV::VUX {
class PopupMenuControl;
class ResourceManager;
class SwitchControl;
} // namespace OV::VUX

class LibraryItemSFC : public OV::VUX::SubFormControl {
public:
    static const char* TypeName() { return "LibraryItemSFC"; }
    OV::VUX::Form* createForm() override;
    LibraryItem* box = nullptr;
    BrowserLibraries* list = nullptr;
};

class LibraryItem : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "LibraryItem";
    static constexpr int32_t kFormId = 76;
    static constexpr int32_t kFileListId = 11;
    static constexpr int32_t kCategoriesId = 7;
    static constexpr int32_t kInstrumentsId = 4;
    static constexpr int32_t kMultisId = 5;
    static constexpr int32_t kHideId = 13;
    static constexpr int32_t kLocateId = 14;
    static constexpr int32_t kContextMenuId = 16;
    static constexpr int32_t kOptionsMenuId = 21;
    static constexpr int32_t kOpenFolderEntry = 1001;
    static constexpr int32_t kHideEntry = 1002;
    static constexpr uint32_t kLibraryIconPicture = 40;
    // The box's background when the library has no picture.
    static constexpr uint32_t kDefaultPicture = 22;

    void initialize() override;
    void release() override;
    void setSize(OV::UIA::Size size) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void SetLibrary(BLibraryInfo* record, BrowserLibraries* owner);
    // The box's picture: a loose file of the content folder, else the cached or
    // contained picture, else the product registry's picture of the library,
    // else the default background. UI thread.
    void UpdatePicture();
    bool LoadLoosePicture();
    // A picture taken from a container goes to the cache; with useCache a
    // cache file that decodes is shown without opening the container.
    bool LoadContainerPicture(bool useCache);
    // The registry's picture goes to the cache too, named by its bytes.
    bool LoadProductPicture();
    // The picture id the box shows; -1 for the default background.
    int32_t GetPictureId() const { return pictureId; }
    void UpdateExpansion();
    int32_t SelectListMode(int32_t mode);
    bool HasMultis() const;
    bool StartFileDrag();
    // The file's header information in the main window's info bar.
    void ShowFileInfo(const BPath& path);
    int32_t BuildOptionsMenu();
    // The options menu's documentation entry chosen: opens documents only.
    bool OpenDocumentation(int32_t entryId);
    void Hide();

    BLibraryInfo* GetLibrary() const { return library; }
    LibraryList* GetFileList() const { return fileList; }
    bool IsExpanded() const { return expanded; }
    bool IsContentFound() const { return contentFound; }
    int32_t GetTargetHeight() const { return targetHeight; }
    const std::vector<std::filesystem::path>& GetDocumentationFiles() const { return documentationFiles; }
    const std::shared_ptr<BrowserListDropData>& GetDragPayload() const { return dragPayload; }
    ButtonMenuControl2* GetOptionsMenu() const { return optionsMenu; }
    LibraryItemSFC* hostControl = nullptr;

private:
    void AddDocumentationEntries(const std::filesystem::path& folder, OV::VUX::PopupMenuControl& menu,
                                 const OV::VUX::DETAIL::MenuPath& path, int32_t pass, int32_t depth);
    bool onFileListEvent(int32_t code, void* data);
    void applyHeight(int32_t height);
    bool showPicture(const BPath& file);

    BrowserLibraries* list = nullptr;
    BLibraryInfo* library = nullptr;
    bool filled = false;
    bool expanded = false;
    bool contentFound = false;
    OV::VUX::Control* background = nullptr;
    OV::VUX::Control* nameLabel = nullptr;
    OV::VUX::Control* notFoundText = nullptr;
    OV::VUX::Control* categoriesLabel = nullptr;
    OV::VUX::SwitchControl* instrumentsSwitch = nullptr;
    OV::VUX::SwitchControl* multisSwitch = nullptr;
    OV::VUX::Control* pictureLabel = nullptr;
    LibraryList* fileList = nullptr;
    OV::VUX::Control* notFoundIcon = nullptr;
    OV::VUX::SwitchControl* hideSwitch = nullptr;
    OV::VUX::SwitchControl* locateSwitch = nullptr;
    ButtonMenuControl2* contextMenu = nullptr;
    OV::VUX::Control* listBackground = nullptr;
    OV::VUX::Control* notFoundOverlay = nullptr;
    ButtonMenuControl2* optionsMenu = nullptr;
    std::vector<std::filesystem::path> documentationFiles;
    int32_t collapsedHeight = 0;
    int32_t targetHeight = 0;
    // Ticks since the height animation began: animations run in ticks, not wall time.
    int32_t heightTicks = 0;
    int32_t pictureId = -1;
    std::shared_ptr<BrowserListDropData> dragPayload;
};

// Lets the user point to a library's content when it cannot be found and
// stores the new content folder; false when cancelled or refused.
bool LocateLibraryContent(PanelFormServices* forms, OV::VUX::ResourceManager* resources, int32_t libraryId,
                          int32_t subId);
// Whether a documentation file is a document to hand to the desktop (never a
// program, script or launcher).
bool IsDocumentationFile(const std::filesystem::path& file);
// y + (T - y)(1 - 2^(-10 t / d)); T at t >= d.
int32_t EaseOutExpo(double milliseconds, int32_t from, int32_t change, double duration);
// The milliseconds an animation has run after that many ticks.
double AnimationMilliseconds(int32_t ticks);
