#include "formats/files/ContentFolders.h"

#include "formats/files/UserFolders.h"
#include "gp/FilePath.h"
#include "gp/Registry.h"

namespace {

const char kDemoContentKey[] = "Software\\Orvelle\\Tessaro 6 Demo Content";

BPath& demoContent()
{
    static BPath folder;
    return folder;
}

BPath& userContent()
{
    static BPath folder;
    return folder;
}

BPath Below(BPath folder, const char* name)
{
    if (!folder.IsEmpty())
        folder.AddElement(name, kPathFolder);
    return folder;
}

} // namespace

BPath GetDemoContentFolder()
{
    BPath& cache = demoContent();
    if (cache.IsEmpty()) {
        OV::GP::Registry key;
        std::string text;
        if (key.open(kDemoContentKey, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyLocalMachine) &&
            key.readString("ContentDir", text) && !text.empty()) {
            cache.SetFromString(text);
            if (cache.IsFile())
                cache.MakeFolder();
        }
    }
    return cache;
}

BPath GetUserContentFolder()
{
    BPath& cache = userContent();
    if (cache.IsEmpty()) {
        OV::GP::FilePath documents;
        if (!documents.setToDocuments(true, nullptr))
            return BPath();
        BPath folder = BPath::FromFileSystemPath(documents.getDirectory(true), true);
        if (folder.IsEmpty())
            return BPath();
        folder.Append(BPath("User Content", true));
        cache = std::move(folder);
    }
    return cache;
}

BPath GetUserInstrumentFolder()
{
    BPath folder = GetUserContentFolder();
    if (folder.IsEmpty()) return folder;
    folder.Append(BPath("Tessaro", true));
    if (!folder.IsExistingFolder()) folder.CreateFolders(false);
    return folder;
}

BPath GetCommonPresetsFolder()
{
    return Below(GetCommonFilesFolder(), "presets");
}

BPath GetUserPresetsFolder()
{
    return Below(GetDocumentsFolder(), "presets");
}

BPath GetEditedSamplesFolder()
{
    BPath folder = Below(GetDocumentsFolder(), "Edited Samples");
    if (!folder.IsEmpty() && !folder.IsExistingFolder())
        folder.CreateFolders(false);
    return folder;
}

void ForgetContentFolders()
{
    demoContent().Clear();
    userContent().Clear();
}
