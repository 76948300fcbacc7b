/*
 * Turns an item of a foreign file into a native file through the converter and loads that file
 * with LoadPatch. The descriptor is used twice, first to list what the item contains and then to
 * convert it, with its reserved byte telling the two calls apart. Results arrive through callbacks
 * that fill local collectors, and the conversion folder is emptied once the outcome is settled.
 */
#include "formats/patch/ForeignFormatLoad.h"

#include "formats/files/BPath.h"
#include "formats/patch/ConverterBridge.h"
#include "formats/patch/ConverterObjectCount.h"
#include "formats/patch/LoadPatch.h"
#include "gp/MessageBox.h"
#include "platform/FormatConverter.h"

#include <cstring>
#include <iostream>
#include <vector>

namespace {

constexpr const char* kMsgContainer =
    "This object is not directly loadable, since it acts\nas a container to other objects.\n\nIn order to load this "
    "object, please use batch conversion!\nIn order to access the object's content, please\ndouble-click on it";
constexpr const char* kMsgInstallation = "Installation error - Please check InstallDir!";
constexpr const char* kMsgTemporaryFolder = "Could not write to temporary folder";

// Set only around the LoadPatch call below. Readers get a reference to it, so whoever needs the
// folder after the load must copy it.
BPath g_foreignSourceFolder;

void Show(const char* text, int32_t icon)
{
    OV::GP::showMessageBox(text, std::strlen(text), OV::GP::kButtonsOK, OV::GP::kNoDefaultButton, icon, nullptr);
}

} // namespace

const BPath& GetForeignSourceFolder()
{
    return g_foreignSourceFolder;
}

int32_t LoadForeignPatch(BEngine* engine, const BPath& path, int32_t slotIndex)
{
    TConvertDescriptor descriptor;
    if (!QueryConverterFormat(path, descriptor))
        return kLoadFailed;
    // Only logged, not a return: without a converter the conversion below yields no file, and the
    // check on the output then ends the load.
    if (!IsConverterAvailable())
        std::cerr << "LoadForeignPatch: " << platform::formatConverterUnavailableReason() << '\n';

    if (descriptor.h != 0) {
        ConverterObjectCount objects;
        ConverterCallbacks lister;
        lister.onResult = [&objects](int32_t count, const ConverterResultRecord& record) {
            if (count > 0)
                CountConverterObjects(&record, 1, objects);
        };
        descriptor.reserved = 0;
        // The return value is not needed here. A listing that fails reports nothing, the contained
        // count stays 0 and the conversion is tried.
        ConvertWithLibrary(descriptor, 0, lister);
        if (objects.contained > 0) {
            Show(kMsgContainer, OV::GP::kIconInformation);
            return kLoadContainerObject;
        }
    }

    descriptor.reserved = 1;
    const BPath folder = GetConversionFolder();
    if (folder.IsEmpty()) {
        Show(kMsgInstallation, OV::GP::kIconError);
        return kLoadConversionFailed;
    }
    if (!folder.IsExistingFolder()) {
        Show(kMsgTemporaryFolder, OV::GP::kIconError);
        return kLoadConversionFailed;
    }

    ConverterLoadContext converted;
    ConverterCallbacks converter;
    converter.onResult = [&converted](int32_t count, const ConverterResultRecord& record) {
        if (count > 0)
            ConverterResultCallback(&record, 1, converted);
    };
    ConvertWithLibrary(descriptor, 0, converter);
    const BPath& output = converted.convertedFile;
    // Success is judged by the file itself and not by the converter's return value.
    if (output.IsEmpty() || !output.IsFile()) {
        EmptyConversionFolder();
        return kLoadFailed;
    }

    BPath original;
    if (const char* source = path.GetConverter() != nullptr ? path.GetConverter()->GetSourceFilePath() : nullptr)
        original.SetFromString(source, BPath::kStyleNative);
    // Must be set before LoadPatch, which runs while GetForeignSourceFolder answers with it.
    g_foreignSourceFolder = original.Exists() ? original.GetFolder() : BPath();

    // A QZM output is loaded with slot -1 in place of the caller's slot: for slotIndex 3,
    // LoadPatch gets -1 with QZM and 3 with any other extension.
    const bool multi = output.GetExtensionUpper() == "QZM";
    const int32_t result =
        LoadPatch(engine, multi ? -1 : slotIndex, -1, output, false, false, false, false, false, nullptr);

    g_foreignSourceFolder.Clear();
    // Only now may the folder be emptied, because LoadPatch reads its input from there.
    EmptyConversionFolder();
    return result;
}
