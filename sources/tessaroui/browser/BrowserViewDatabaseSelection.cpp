// The database tab's first selected result in the info bar and, when it is
// a sample, in the preview bar, as the file tab shows its selected row.

#include "tessaroui/browser/BrowserFileInfo.h"
#include "tessaroui/browser/BrowserFileListing.h"
#include "tessaroui/browser/BrowserPreviewSubForm.h"
#include "tessaroui/browser/BrowserViewDatabase.h"
#include "tessaroui/browser/FileInfoRecord.h"
#include "tessaroui/panels/PanelFormServices.h"

#include "formats/files/BAppSettings.h"
#include "tslibs/attributedb/Database.h"

// The first matching attribute decides: an item with both "TypeSample" and "TessaroInstrument" is
// an instrument, as that row comes earlier. An item with none of the four counts as unlisted text.
int32_t BrowserViewDatabase::ItemKind(int32_t item)
{
    struct TypeKind {
        const char* attribute;
        int32_t kind;
    };
    // Tested in this order: a file may carry several type attributes.
    static constexpr TypeKind kTypeKinds[] = {{"TessaroMulti", BrowserKind::kMulti},
                                              {"TessaroInstrument", BrowserKind::kInstrument},
                                              {"TessaroBank", BrowserKind::kBank},
                                              {"TypeSample", BrowserKind::kWav}};
    OV::DB::Database& db = OV::DB::Database::instance();
    for (const TypeKind& type : kTypeKinds)
        if (db.itemHasAttribute(item, type.attribute)) return type.kind;
    return BrowserKind::kUnlistedText;
}

// Only the first item counts, however many are selected. One without a local file leaves path
// empty and is treated like no selection.
void BrowserViewDatabase::onSelectionChanged(BRWS::ItemSelectionManager& manager)
{
    BPath path;
    int32_t kind = BrowserKind::kNone;
    if (!manager.items.empty()) {
        const int32_t item = manager.items.front();
        const std::string file = ItemPath(item);
        if (!file.empty()) path = BPath::FromFileSystemPath(file);
        kind = ItemKind(item);
    }
    // Adding further items behind the same first one ends here, so a playing preview is not cut
    // off or started again.
    if (path == previewPath) return;
    previewPath = path;
    BrowserPreviewSubForm* preview = GetPreview();
    // The old file is dropped before the new kind is looked at, so a result that is no sample
    // leaves the preview empty.
    if (preview != nullptr) preview->SetCurrentFile(nullptr);
    FileInfoRecord record;
    if (!path.IsEmpty()) {
        ReadFileInfo(record, path, kind);
        if (preview != nullptr && IsBrowserSampleKind(kind)) {
            preview->SetCurrentFile(&path);
            if (BAppSettings::Get().browserAutoPreviewEnabled) preview->RequestPlay();
        }
    }
    // With an empty path the record is still blank, and showing it clears the info bar.
    if (PanelFormServices* forms = GetFormServices()) forms->ShowFileInfo(record);
}
