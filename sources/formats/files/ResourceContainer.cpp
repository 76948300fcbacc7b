#include "formats/files/ResourceContainer.h"

#include "formats/files/BFile.h"
#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/MonolithIndex.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <system_error>

namespace resources {

namespace {

struct KindRecord {
    const char* folder;
    std::vector<std::string> extensions;
};

const KindRecord* Record(int32_t kind)
{
    static const std::array<KindRecord, 6> kinds = {{
        {"pictures", {"PNG", "TGA"}},
        {"pictures", {"TXT"}},
        {"scripts", {"TXT"}},
        {"ir_samples", {"WAV", "AIF", "AIFF", "QCW"}},
        {"data", {"QZA"}},
        {"performance_view", {"QCZP"}},
    }};
    return kind >= 0 && kind < int32_t(kinds.size()) ? &kinds[size_t(kind)] : nullptr;
}

// The file layer's one rule for extensions (after the last point, upper case).
std::string UpperExtension(const std::filesystem::path& file)
{
    return BPath::FromFileSystemPath(file).GetExtensionUpper();
}

std::string LowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

bool IsOneOf(const std::string& value, const std::vector<std::string>& list)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The entries of one source folder, files and folders, not descending, in the
// order the file system lists them; none when the folder is missing.
std::vector<std::filesystem::directory_entry> ListFolder(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    return entries;
}

bool IsHidden(const std::filesystem::path& file) { return file.filename().string().starts_with('.'); }

// The writer refuses the whole container over one file it cannot read, so
// such files are found first and counted out.
bool IsReadable(const std::filesystem::path& file)
{
    BFile probe;
    return probe.Open(BPath::FromFileSystemPath(file), false, false, 0, nullptr, nullptr) == kFileOK;
}

// The image beside a property file: the extension as tried in upper case,
// then in lower case (the file system may tell them apart).
std::filesystem::path FindImage(const std::filesystem::path& properties, const std::string& extension)
{
    for (const std::string& tried : {extension, LowerCase(extension)}) {
        std::filesystem::path image = properties;
        image.replace_extension(tried);
        std::error_code error;
        if (std::filesystem::is_regular_file(image, error) && IsReadable(image))
            return image;
    }
    return {};
}

// A picture is its property file and the image of the same base name (PNG
// tried before TGA). Every picture file counts as unpacked, and each pair
// packed takes its two back.
void PackPictures(const std::vector<std::filesystem::path>& files, BMonolithFolder& target, PackReport& report)
{
    for (const std::filesystem::path& file : files) {
        ++report.unpacked;
        if (UpperExtension(file) != "TXT")
            continue;
        for (const std::string extension : {"PNG", "TGA"}) {
            const std::filesystem::path image = FindImage(file, extension);
            if (image.empty())
                continue;
            // The image is named after the property file, with the extension as tried.
            if (target.AddItem(BMonolith::kKindOther, file.filename().string(), file) != nullptr &&
                target.AddItem(BMonolith::kKindOther, file.stem().string() + "." + extension, image) != nullptr)
                ++report.pictures;
            break;
        }
    }
    report.unpacked -= 2 * report.pictures;
}

} // namespace

const char* KindFolder(int32_t kind)
{
    const KindRecord* record = Record(kind);
    return record != nullptr ? record->folder : nullptr;
}

std::vector<std::string> KindExtensions(int32_t kind)
{
    const KindRecord* record = Record(kind);
    return record != nullptr ? record->extensions : std::vector<std::string>();
}

std::string PackReport::Text() const
{
    std::string text = "Resource Container: \n\n";
    text += fmt::format("Packed picture files:\t\t{}\nPacked script files:\t\t{}\nPacked IR-sample files:\t{}\n"
                        "Packed .qza Data files:\t{}\nPacked perf. view files:\t{}\n",
                        pictures, scripts, impulseResponses, dataFiles, performanceViews);
    if (unpacked > 0)
        text += fmt::format("\n\nCould not pack  {}  files!\n(Maybe missing picture property .txt files?)", unpacked);
    if (subfolders > 0)
        text += fmt::format("\n\nCaution: there were  {}  subfolders!\nthey can't be packed in the .qzr container.",
                            subfolders);
    if (!error.empty())
        text += "\n\n" + error;
    return text;
}

bool PackResourceContainer(const std::filesystem::path& container, const std::filesystem::path& source,
                           PackReport& report)
{
    report = PackReport();
    const std::filesystem::path from = source.empty() ? container.parent_path() / kRootFolder : source;
    std::error_code error;
    if (!std::filesystem::is_directory(from, error)) {
        report.error = fmt::format("The resource folder \"{}\" does not exist.", from.string());
        return false;
    }

    BMonolithWriter writer;
    BMonolithFolder* root = writer.Root().AddFolder(kRootFolder);
    struct Packed {
        int32_t kind;
        int32_t* counter;
    };
    const Packed order[] = {{kPicture, &report.pictures},
                            {kScript, &report.scripts},
                            {kData, &report.dataFiles},
                            {kImpulseResponse, &report.impulseResponses},
                            {kPerformanceView, &report.performanceViews}};
    for (const Packed& packed : order) {
        const std::filesystem::path folder = from / KindFolder(packed.kind);
        BMonolithFolder* target = root->AddFolder(KindFolder(packed.kind));
        // Folders are counted (hidden ones too) and never packed; hidden files are skipped.
        std::vector<std::filesystem::path> files;
        for (const auto& entry : ListFolder(folder)) {
            if (entry.is_directory(error))
                ++report.subfolders;
            else if (!entry.path().empty() && !IsHidden(entry.path())) {
                if (IsReadable(entry.path()))
                    files.push_back(entry.path());
                else
                    ++report.unpacked;
            }
        }
        if (packed.kind == kPicture) {
            PackPictures(files, *target, report);
            continue;
        }
        const std::vector<std::string> extensions = KindExtensions(packed.kind);
        const uint16_t itemKind = packed.kind == kImpulseResponse ? BMonolith::kKindSample : BMonolith::kKindOther;
        for (const std::filesystem::path& file : files) {
            if (IsOneOf(UpperExtension(file), extensions) &&
                target->AddItem(itemKind, file.filename().string(), file) != nullptr)
                ++*packed.counter;
            else
                ++report.unpacked;
        }
    }
    // An empty directory cannot be read back: empty kind folders are left out
    // and the lookups simply find nothing in them.
    root->folders.remove_if([](const BMonolithFolder& folder) { return folder.folders.empty() && folder.items.empty(); });
    if (root->folders.empty()) {
        report.error = "The resource folder holds nothing to pack; no container was written.";
        return false;
    }
    switch (writer.Write(container, nullptr, 0)) {
    case BMonolithWriter::kOk:
        break;
    case BMonolithWriter::kSourceFailed:
        report.error = "A resource file could not be read; the container was not written.";
        return false;
    default:
        report.error = fmt::format("The container \"{}\" could not be written.", container.string());
        return false;
    }
    RefreshMonolithIndexCache(BPath::FromFileSystemPath(container));
    return true;
}

BPath FindResourceFile(const std::vector<BPath>& folders, const std::string& name, int32_t kind)
{
    const KindRecord* record = Record(kind);
    if (record == nullptr || name.empty())
        return BPath();
    const bool hasOwnExtension = IsOneOf(UpperExtension(name), record->extensions);
    std::vector<BPath> candidates;
    for (const std::string& extension : record->extensions) {
        // Containers compare names ignoring case, folders on disk may not:
        // the lower-case form is tried after the upper-case one.
        for (const std::string& tried : {extension, LowerCase(extension)}) {
            BPath candidate;
            candidate.AddElement(record->folder, kPathFolder);
            candidate.AddElement(name, kPathFile);
            if (hasOwnExtension ? candidate.ReplaceExtension(tried) : candidate.AddExtension(tried))
                candidates.push_back(candidate);
        }
    }
    for (const BPath& folder : folders) {
        if (folder.IsEmpty())
            continue;
        for (const BPath& candidate : candidates) {
            BPath full = folder;
            if (full.Append(candidate) && full.Exists())
                return full;
        }
    }
    return BPath();
}

std::filesystem::path FindLibraryFolder(const std::filesystem::path& instrumentFolder)
{
    for (std::filesystem::path folder = instrumentFolder.lexically_normal(); folder.has_relative_path();
         folder = folder.parent_path())
        if (folder.filename() == "Instruments")
            return folder.parent_path();
    return {};
}

BPath FindPackedResources(const std::filesystem::path& libraryFolder)
{
    if (libraryFolder.empty())
        return BPath();
    for (const auto& entry : ListFolder(libraryFolder / "Samples")) {
        std::error_code error;
        if (!entry.is_regular_file(error) || UpperExtension(entry.path()) != "QZR")
            continue;
        BPath inner;
        inner.AddElement(kRootFolder, kPathFolder);
        BPath packed;
        // The folder's own existence is not asked: the lookups below it answer.
        if (packed.MakeMonolithPath(BPath::FromFileSystemPath(entry.path()), inner))
            return packed;
    }
    return BPath();
}

std::string ReadFileToString(const BPath& path)
{
    BFile file;
    uint64_t size = 0;
    if (path.IsEmpty() || file.Open(path, false, false, 0, &size, nullptr) != kFileOK || size == 0)
        return std::string();
    std::string bytes(size, '\0');
    if (file.Read(bytes.data(), size) != size)
        return std::string();
    return bytes;
}

} // namespace resources
