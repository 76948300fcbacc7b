/*
 * Derives two kinds of path from a sample's path: that of a side file, and a free numbered name
 * for an edited copy. Both treat a sample inside a monolith by splitting the path into the
 * monolith file and the inner path and building a real folder beside that file. Inner paths come
 * from stored data, so StaysBelow checks what is appended. Nothing is created on disk, and an
 * empty path is the answer when no result can be built.
 */
#include "formats/files/SampleSidePaths.h"

#include "formats/files/BStagedFile.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace sample_side_paths {

// An inner path taken from a stored sample path may only go down.
bool StaysBelow(const BPath& inner)
{
    // Each element must be a plain folder or file with a real name; a root or a ".." would lead
    // out of the folder the path is appended to. A path without elements passes.
    for (int32_t i = 0; i < inner.GetElementCount(); ++i) {
        const uint16_t kind = inner.GetElement(i)->GetKind();
        const std::string& name = inner.GetElementName(i);
        if ((kind != kPathFolder && kind != kPathFile) || name.empty() || name == "." || name == "..")
            return false;
    }
    return true;
}

BPath FolderElement(const std::string& name)
{
    return BPath(name.c_str(), true);
}

// "Viola-[12]" -> "Viola": read from the end, a ']', a digit, a '[' and a '-'.
std::string WithoutNumberSuffix(const std::string& base)
{
    const size_t close = base.rfind(']');
    if (close == std::string::npos)
        return base;
    // Walks back from the ']' to the nearest digit; `digit` ends one past it. In "Viola-[12]" the
    // ']' is at 9 and `digit` stays 9, then '[' is found at 6 and '-' at 5, which leaves the first
    // five characters.
    size_t digit = close;
    while (digit > 0 && std::isdigit(static_cast<unsigned char>(base[digit - 1])) == 0)
        --digit;
    if (digit == 0)
        return base;
    const size_t open = base.rfind('[', digit - 1);
    // A '[' at the very start leaves no room for a dash, and `open - 1` below would wrap around.
    if (open == std::string::npos || open == 0)
        return base;
    const size_t dash = base.rfind('-', open - 1);
    return dash == std::string::npos ? base : base.substr(0, dash);
}

// A folder inside a monolith cannot be written to: its samples go to a real
// folder named after the monolith file.
bool FolderOutsideMonolith(BPath& folder)
{
    BPath file;
    BPath inner;
    if (!folder.SplitContainerPath(file, inner))
        return false;
    BPath result = file.GetFolder();
    BPath named = file.GetFileName();
    named.SanitizeFileName(true);
    named.MakeFolder();
    if (!result.Append(named))
        return false;
    if (inner.GetElementCount() > 1) {
        BPath above(inner, 0, inner.GetElementCount() - 2);
        above.SanitizeFileName(true);
        // Checked after the names were sanitized, so the test sees the names that are really
        // appended.
        if (!StaysBelow(above) || !result.Append(above))
            return false;
    }
    // `folder` is replaced at the very end; on a failure above it keeps its old value.
    folder = std::move(result);
    return true;
}

} // namespace sample_side_paths

BPath GetSampleSideFilePath(const BPath& sample, std::string_view extension)
{
    using namespace sample_side_paths;
    if (sample.GetType() == BPath::kTypeConverter)
        return BPath();
    // The extension is replaced, not added to: "Kit/kick.wav" with "dat" gives
    // "Kit/__OV_SMPL_ADD__/kick.dat".
    BPath named = sample.WithoutExtension();
    if (!named.AddExtension(extension))
        return BPath();

    BPath result;
    switch (named.GetType()) {
    case BPath::kTypePlain:
        result = named.GetFolder();
        if (!result.Append(FolderElement(kSampleSideFolderName)) || !result.Append(named.GetFileName()))
            return BPath();
        return result;
    case BPath::kTypeMonolith: {
        BPath file;
        BPath inner;
        if (!named.SplitContainerPath(file, inner))
            return BPath();
        // The monolith's file name becomes a folder name, so equal inner paths in two monoliths of
        // one folder get separate side files.
        BPath monolithFolder = file.GetFileName();
        monolithFolder.MakeFolder();
        result = file.GetFolder();
        if (!result.Append(FolderElement(kSampleSideFolderName)) || !result.Append(monolithFolder))
            return BPath();
        const bool rooted = inner.GetElementCount() > 0 && inner.GetElement(0)->GetKind() == kPathRoot;
        if (rooted)
            return result;
        if (!StaysBelow(inner) || !result.Append(inner))
            return BPath();
        return result;
    }
    default:
        return BPath();
    }
}

BPath MakeUniqueSamplePath(const BPath& wanted)
{
    using namespace sample_side_paths;
    BPath folder = wanted.GetFolder();
    const std::string base = WithoutNumberSuffix(wanted.GetBaseName());
    const std::string extension = wanted.GetExtension(false);

    // A placeholder-led path reports its placeholder type, so is left as it is.
    if (folder.GetType() == BPath::kTypeMonolith && !FolderOutsideMonolith(folder))
        return BPath();
    folder.MakeFolder();

    // Numbering starts at 1 whatever number `wanted` carried: for "Viola-[7].wav" the first name
    // tried is "Viola-[1].wav". The longest suffix, "-[99999]", takes 8 characters and fits the
    // buffer with its terminator.
    for (int32_t n = 1; n <= 99999; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-[%d]", static_cast<int>(n));
        std::string name = base + suffix;
        if (!extension.empty())
            name += "." + extension;
        // Append changes the path, so each round starts from a fresh copy of the folder.
        BPath candidate = folder;
        if (!candidate.Append(BPath(name.c_str(), false)))
            return BPath();
        // A name another save is still writing counts as taken.
        if (!candidate.Exists() && !BStagedFile::TemporaryPathOf(candidate).Exists())
            return candidate;
    }
    return BPath();
}
