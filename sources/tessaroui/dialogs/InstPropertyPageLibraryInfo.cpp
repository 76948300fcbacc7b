#include "tessaroui/dialogs/InstPropertyPageLibraryInfo.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ModuleTypeNames.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BFile.h"
#include "formats/files/BLibraryInfo.h"
#include "formats/files/BPathElement.h"
#include "formats/files/LibraryFolders.h"
#include "gp/MemoryStream.h"
#include "script/ScriptHost.h"
#include "uia/Picture.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/TextEditControl.h"
#include "vux/core/src/detail/PanelItem.h"
#include "vux/resource/ResourceManager.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

// No picture a page shows is larger; a bigger file is not read.
constexpr uint64_t kLibraryPictureLimit = 16u << 20;

// Tried from left to right until one loads, so a .tga is preferred to a .png and that to a .jpg.
const char* const kPictureOneNames[] = {"AboutIconLibrary.tga", "AboutIconLibrary.png", "AboutIconLibrary.jpg"};
const char* const kPictureTwoNames[] = {"AboutIconLibAuthor.tga", "AboutIconLibAuthor.png", "AboutIconLibAuthor.jpg"};

bool libraryPageIsUtf8(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || at + length > text.size()) return false;
        for (size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
        at += length;
    }
    return true;
}

// A library's text file is ANSI unless it came as UTF-16 (already UTF-8 then).
std::string libraryPageText(const std::string& own, const BLibraryInfo* library, const char* fileName)
{
    if (!own.empty() || library == nullptr) return own;
    const std::string read = library->ReadInfoText(fileName);
    // Converting text that is UTF-8 already would garble its accented letters.
    if (libraryPageIsUtf8(read)) return read;
    std::string converted;
    AssignUtf8FromAnsi(converted, read.c_str());
    return converted;
}

// Reads a range, because a library picture may lie inside a larger file. The size is checked
// before the file is opened or memory taken. A failure or a short read gives an empty string,
// which SetLabelPicture refuses.
std::string libraryPageBytes(const BPath& path, uint64_t offset, uint64_t size)
{
    BFile file;
    if (path.IsEmpty() || size == 0 || size > kLibraryPictureLimit ||
        file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != kFileOK ||
        file.Seek(static_cast<int64_t>(offset), kFileSeekBegin) != kFileOK)
        return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    if (file.Read(bytes.data(), size) != size) return {};
    return bytes;
}

// Each target pixel takes the source pixel under its centre.
std::unique_ptr<OV::UIA::Picture> libraryPageScaled(const OV::UIA::Picture& source, int32_t width, int32_t height)
{
    auto scaled = std::make_unique<OV::UIA::Picture>();
    if (width <= 0 || height <= 0 || !scaled->setSize(width, height, true)) return nullptr;
    const int32_t sourceWidth = source.width();
    const int32_t sourceHeight = source.height();
    for (int32_t y = 0; y < height; ++y) {
        // Halving 4 rows to 2 takes rows 1 and 3: (0 * 2 + 1) * 4 / 4 = 1 and (1 * 2 + 1) * 4 / 4
        // = 3. The products are formed in 64 bits so that large pictures do not overflow.
        const int32_t sy = std::min(sourceHeight - 1, int32_t((int64_t(y) * 2 + 1) * sourceHeight / (int64_t(height) * 2)));
        for (int32_t x = 0; x < width; ++x) {
            const int32_t sx = std::min(sourceWidth - 1, int32_t((int64_t(x) * 2 + 1) * sourceWidth / (int64_t(width) * 2)));
            scaled->pixels()[size_t(y) * size_t(width) + size_t(x)] =
                source.pixels()[size_t(sy) * size_t(sourceWidth) + size_t(sx)];
        }
    }
    scaled->setHasAlpha(source.hasAlpha());
    return scaled;
}

// The map always holds the empty library (id 0), which every instrument
// without a library id would find.
const BLibraryInfo* libraryPageLibraryOf(const BProgram& program)
{
    const BLibraryInfo* library = GetProgramLibraryInfo(program);
    return library != nullptr && library->GetLibraryId() != 0 ? library : nullptr;
}

} // namespace

// An instrument without a library still gets this page when at least one of the four texts or
// picture names is set in the program itself.
bool InstPropertyPageLibraryInfo::IsForInstrument(const BProgram& program)
{
    if (libraryPageLibraryOf(program) != nullptr) return true;
    for (const int32_t which : {ScriptHost::kLibraryCopyright, ScriptHost::kLibraryDescription,
                                ScriptHost::kLibraryPictureOne, ScriptHost::kLibraryPictureTwo})
        if (!program.scriptInstrumentTexts[size_t(which)].empty()) return true;
    return false;
}

void InstPropertyPageLibraryInfo::initialize()
{
    if (isInitialised()) return;
    InstPropertyPage::initialize();
    if (auto* readme = findControl(kShowReadmeId)) {
        readme->setVisible(false);
        readme->setEnabled(false);
    }
    const BProgram* program = GetProgram();
    if (program == nullptr) return;
    // Set before the steps below, since the texts and both pictures fall back on library_; null
    // means there is no library to fall back on.
    library_ = libraryPageLibraryOf(*program);

    // Three sources in turn: the library found for the program, a registered library with the same
    // id and a name, and otherwise this placeholder.
    std::string name = kNoLibraryText;
    if (library_ != nullptr)
        name = library_->GetName();
    else if (program->libraryID != 0)
        for (const auto& registered : ListLibraries())
            if (registered->GetLibraryId() == program->libraryID && !registered->GetName().empty()) {
                name = registered->GetName();
                break;
            }
    const auto setEdit = [&](int32_t id, const std::string& text) {
        if (auto* edit = dynamic_cast<OV::VUX::TextEditControl*>(findControl(id))) edit->setText(text);
    };
    setEdit(kLibraryNameId, name);

    const BPath source = program->sourceFile;
    // An instrument without a source file has no folder, and the label then shows kNoPathText.
    const std::string folder = source.IsEmpty() ? std::string() : source.GetFolder().ToString();
    if (auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(kFolderId)))
        label->setText(folder.empty() ? std::string(kNoPathText) : folder);

    const auto& own = program->scriptInstrumentTexts;
    setEdit(kCopyrightId, libraryPageText(own[ScriptHost::kLibraryCopyright], library_, "LibCopyright.txt"));
    if (auto* description = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kDescriptionId))) {
        description->setMultiLine(true);
        description->setText(libraryPageText(own[ScriptHost::kLibraryDescription], library_, "LibDescription.txt"));
    }
    ShowPicture(kPictureOneId, kPictureOneResourceId, ScriptHost::kLibraryPictureOne,
                "Library Picture One not found or not loadable");
    ShowPicture(kPictureTwoId, kPictureTwoResourceId, ScriptHost::kLibraryPictureTwo,
                "Library Picture Two not found or not loadable");
}

void InstPropertyPageLibraryInfo::ShowPicture(int32_t labelId, uint32_t resourceId, int32_t which,
                                              const char* missingText)
{
    // Used without a null check: a caller has to make sure that the program exists, as initialize
    // does.
    const BProgram* program = GetProgram();
    const std::string& own = program->scriptInstrumentTexts[size_t(which)];
    if (!own.empty()) {
        // A relative name is the instrument's: beside its file.
        std::filesystem::path file(own);
        // For an instrument file in /inst, the name logo.png becomes /inst/logo.png; an absolute
        // name is used as it is.
        if (file.is_relative() && !program->sourceFile.IsEmpty())
            file = program->sourceFile.ToFileSystemPath().parent_path() / file;
        std::error_code error;
        // The error_code overloads report a failure instead of throwing. A file that is missing or
        // cannot be measured counts as size 0, for which libraryPageBytes returns nothing, and the
        // missing text then appears in the status line.
        const uint64_t size = std::filesystem::is_regular_file(file, error) ? std::filesystem::file_size(file, error) : 0;
        const std::string bytes = libraryPageBytes(BPath::FromFileSystemPath(file), 0, error ? 0 : size);
        if (!SetLabelPicture(labelId, resourceId, bytes, 0, 0, true) && engine_ != nullptr)
            FaceOf(engine_)->SetStatusText(missingText);
        // A picture named by the instrument is final: if it does not load, the library's picture
        // is not tried in its place.
        return;
    }
    if (library_ == nullptr) return;
    const auto& names = labelId == kPictureOneId ? kPictureOneNames : kPictureTwoNames;
    // If none of the names loads, the label stays as it was and no status text is set.
    for (const char* name : names)
        if (LoadLibraryPicture(name, labelId)) return;
}

bool InstPropertyPageLibraryInfo::LoadLibraryPicture(const std::string& name, int32_t labelId)
{
    const auto* label = dynamic_cast<const OV::VUX::LabelControl*>(findControl(labelId));
    if (library_ == nullptr || label == nullptr) return false;
    uint64_t offset = 0;
    uint64_t size = 0;
    BPath path;
    library_->FindInfoPicture(name, offset, size, path);
    if (path.IsEmpty()) return false;
    // A library picture is stretched to the label's present size, whereas an instrument's own
    // picture brings its size along.
    const OV::GP::Rect& rect = label->getRect();
    return SetLabelPicture(labelId, labelId == kPictureOneId ? kPictureOneResourceId : kPictureTwoResourceId,
                           libraryPageBytes(path, offset, size), rect.width(), rect.height(), false);
}

// Whatever can fail with false comes before the first change to the label, so after a false result
// the label still has its earlier picture and size.
bool InstPropertyPageLibraryInfo::SetLabelPicture(int32_t labelId, uint32_t resourceId, const std::string& bytes,
                                                  int32_t width, int32_t height, bool clampToOwnSize)
{
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(labelId));
    OV::VUX::ResourceManager* resources = getResourceManager();
    OV::VUX::PictureManager* pictures = resources != nullptr ? resources->getPictureManager() : nullptr;
    if (label == nullptr || pictures == nullptr || bytes.empty()) return false;
    OV::UIA::Picture decoded;
    OV::GP::MemoryStream stream;
    if (!stream.openConstBuffer(bytes.data(), bytes.size()) || !decoded.load(stream, true) || decoded.width() <= 0 ||
        decoded.height() <= 0)
        return false;
    // Replaces the passed width and height. Each side is limited by itself: one within the limit
    // keeps its size, a longer one is scaled down to it, whatever the proportions.
    if (clampToOwnSize) {
        width = std::min(decoded.width(), kOwnPictureWidth);
        height = std::min(decoded.height(), kOwnPictureHeight);
    }
    std::unique_ptr<OV::UIA::Picture> scaled = libraryPageScaled(decoded, width, height);
    if (scaled == nullptr) return false;
    // The label lets go of the entry before its picture is replaced.
    label->setPictureId(0);
    // The entry takes over the scaled picture; the decoded one ends with this method.
    pictures->entryFor(resourceId).setResource(std::move(scaled));
    label->setBackgroundMode(OV::VUX::DETAIL::PanelItem::kPictureFill);
    label->setPictureId(resourceId);
    // The top left corner stays and the other edges follow the picture. For a library picture,
    // scaled to the label, the rectangle comes out unchanged.
    label->setRect({label->getRect().left, label->getRect().top, label->getRect().left + width,
                    label->getRect().top + height});
    invalidateAll();
    return true;
}
