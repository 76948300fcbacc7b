#include "productregistry/ResourceInstallation.h"

#include "gp/Digest.h"
#include "gp/FilePath.h"
#include "gp/FileType.h"
#include "gp/FolderIterator.h"
#include "ovxml/Node.h"
#include "productregistry/ElementReading.h"
#include "productregistry/ProductRegistryNames.h"

#include <cctype>

namespace OV::VT3 {

namespace {

bool isKept(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && (std::isalnum(byte) || c == ' ' || c == '+' || c == '-' || c == '_');
}

std::string withoutTrailingSeparator(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::string sanitizeFolderName(std::string_view text)
{
    // Each separator becomes one "|"; built in one pass, which gcc can follow.
    const std::string_view separator = locationSeparator;
    std::string separated;
    separated.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (!separator.empty() && text.substr(at).starts_with(separator)) {
            separated += '|';
            at += separator.size();
        } else {
            separated += text[at++];
        }
    }
    std::string kept;
    for (const char c : separated)
        if (isKept(c))
            kept += c;
    if (kept != text)
        kept += "_" + GP::digestHexOfText(separated, GP::kDigestMD5);
    return lowerCased(kept);
}

std::string sanitizeRelativePath(std::string_view path)
{
    std::string safe;
    size_t begin = 0;
    while (begin <= path.size()) {
        const size_t end = path.find_first_of("\\/", begin);
        const std::string_view piece = path.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        if (!piece.empty())
            safe += sanitizeFolderName(piece) + "/";
        if (end == std::string_view::npos)
            break;
        begin = end + 1;
    }
    return safe;
}

bool installResourceFolder(const GP::FilePath& source, const GP::FilePath& target, const ResourceRecord& record)
{
    GP::FilePath staging;
    staging.setFolderPath(withoutTrailingSeparator(target.getDirectory(true)) + "_" + record.version.toString(4), true);
    if (!source.folderExists() || !(staging.folderExists() || staging.createFolders(true)))
        return false;
    const std::string sourceText = source.getDirectory(true);
    GP::FolderIterator entries(GP::FolderIterator::kRecursive | GP::FolderIterator::kQuiet,
                               GP::FileKind::get(GP::FileKind::kAllFiles), source);
    for (GP::FilePath entry; entries.next(entry);) {
        const std::string extension = lowerCased(entry.getExtension(false));
        if (entry.kind() == GP::FilePath::kFile && extension == "meta")
            continue;
        const std::string folder = entry.getDirectory(true);
        if (folder.compare(0, sourceText.size(), sourceText) != 0)
            return false;
        GP::FilePath destination;
        destination.setFolderPath(staging.getDirectory(true) + sanitizeRelativePath(folder.substr(sourceText.size())),
                                  true);
        if (entry.kind() != GP::FilePath::kFile) {
            if (!destination.folderExists() && !destination.createFolders(true))
                return false;
            continue;
        }
        const std::string name = entry.getFileName(false) + (extension.empty() ? std::string() : "." + extension);
        if (!GP::copyFile(entry.text(), destination.getDirectory(true) + name, false))
            return false;
    }
    if (!target.deleteFolderTree() || !staging.renameFolder(target))
        return false;
    XML::Document descriptor;
    if (!writeResourceDescriptor(record, descriptor))
        return false;
    return descriptor.write(GP::FilePath(target.getDirectory(true) + sanitizeFolderName(record.name) + ".meta"));
}

} // namespace OV::VT3
