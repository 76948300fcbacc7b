// The stored forms of a path: the binary stream form, the encoded text of the
// settings, the portable text of patch files and plain text. The first input
// byte picks the form; whatever reads is written, read and written again.

#include "FuzzHarness.h"

#include "formats/files/BPath.h"
#include "formats/files/BPathElement.h"
#include "gp/MemoryStream.h"
#include "memory/BPoolString.h"

#include <cctype>
#include <initializer_list>
#include <string>

namespace {

std::vector<uint8_t> StreamBytes(const BPath& path)
{
    OV::GP::MemoryStream stream;
    if (!stream.open(OV::GP::kModeUpdate, 256, 2.0f) || !path.Write(stream))
        return {};
    const auto* begin = static_cast<const uint8_t*>(stream.memory().data());
    return {begin, begin + stream.storage()->tell()};
}

bool ReadStream(BPath& path, const std::vector<uint8_t>& bytes)
{
    OV::GP::MemoryStream stream;
    return stream.openConstBuffer(bytes.data(), bytes.size()) && path.Read(stream);
}

BPath Marked()
{
    BPath path;
    path.AddElement("", kPathRoot);
    path.AddElement("kept", kPathFolder);
    path.AddElement("kept.wav", kPathFile);
    return path;
}

// The path as its encoded text holds it: elements without a kind (unknown
// codes that older readers kept) are not written.
BPath Encodable(const BPath& path)
{
    if (path.GetType() == BPath::kTypeConverter)
        return path;
    BPath kept;
    for (int32_t i = 0; i < path.GetElementCount(); ++i)
        if (path.GetElement(i)->HasToken())
            kept.AddElement(*path.GetElement(i));
    return kept;
}

void StreamForm(const std::vector<uint8_t>& bytes)
{
    BPath path;
    if (!ReadStream(path, bytes))
        return;
    const std::vector<uint8_t> first = StreamBytes(path);
    BPath again;
    fuzz::Require(!first.empty() && ReadStream(again, first), "a written path reads");
    fuzz::Require(again.IsEqual(path, false), "the stream form reads back as the same path");
    fuzz::Require(StreamBytes(again) == first, "write-read-write gives the same bytes");
    // Any path a file can hold has an encoded text that reads back as it.
    BPath decoded;
    fuzz::Require(decoded.SetFromPersistentText(path.GetPersistentText()) && decoded.IsEqual(Encodable(path), false),
                  "a path's encoded text reads back as the same path");
}

void EncodedText(const std::string& text)
{
    BPath path;
    if (!path.SetFromPersistentText(text.c_str())) {
        fuzz::Require(path.IsEmpty(), "a refused encoded text leaves an empty path");
        return;
    }
    const BPoolString first = path.GetPersistentText();
    BPath again;
    fuzz::Require(again.SetFromPersistentText(first), "a written encoded text reads");
    fuzz::Require(again.IsEqual(Encodable(path), false), "the encoded text reads back as the same path");
    fuzz::Require(std::string(again.GetPersistentText().c_str()) == first.c_str(),
                  "write-read-write gives the same text");
}

bool HasDotElement(const BPath& path)
{
    for (int32_t i = 0; i < path.GetElementCount(); ++i)
        if (path.GetElementName(i) == ".")
            return true;
    return false;
}

char SeparatorOf(int32_t style)
{
    return style == BPath::kStyleColon ? ':' : style == BPath::kStyleWindows ? '\\' : '/';
}

bool NameHoldsSeparator(const BPath& path, int32_t style)
{
    for (int32_t i = 0; i < path.GetElementCount(); ++i)
        if (path.GetElementName(i).find(SeparatorOf(style)) != std::string::npos)
            return true;
    return false;
}

bool HasNamelessContainer(const BPath& path)
{
    for (int32_t i = 0; i < path.GetElementCount(); ++i) {
        const uint16_t kind = path.GetElement(i)->GetKind();
        if ((kind == kPathMonolith || kind == kPathContainer) && path.GetElementName(i).empty())
            return true;
    }
    return false;
}

bool DriveOrNoName(const BPath& path)
{
    if (path.GetElementCount() == 0 || path.GetElement(0)->GetKind() != kPathRoot)
        return true;
    const std::string& name = path.GetElementName(0);
    return name.empty() || (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])));
}

// Paths whose text is meant to read back as another path, so that the second
// text may differ from the first.
bool ChangedOnPurpose(const BPath& path, int32_t style)
{
    // A "." element means "here": a second read drops it as the marker of a
    // relative text.
    if (HasDotElement(path))
        return true;
    // A name can hold the separator of another style (a text read in the
    // Windows style keeps "/"); written in a style it separates, it is split.
    if (NameHoldsSeparator(path, style))
        return true;
    // A monolith text that ends with a separator names a monolith without a
    // name, whose name is written as nothing.
    if (HasNamelessContainer(path))
        return true;
    // A Windows text's drive need not be a letter, which is all a slash text
    // reads as a drive.
    return style != BPath::kStyleWindows && style != BPath::kStyleColon && !DriveOrNoName(path);
}

void StoredText(const std::string& text, int32_t style)
{
    BPath path = Marked();
    if (!path.SetFromStoredString(BPoolString(text.c_str()), style)) {
        fuzz::Require(path.IsEqual(Marked(), false), "a refused stored text leaves the path as it was");
        return;
    }
    const std::string first = path.ToStoredString(style);
    // The empty path is stored as no text, which a reader takes as no path.
    if (path.IsEmpty() || ChangedOnPurpose(path, style))
        return;
    BPath again;
    fuzz::Require(again.SetFromStoredString(BPoolString(first.c_str()), style), "a written stored text reads");
    fuzz::Require(again.ToStoredString(style) == first, "write-read-write gives the same text");
}

void PlainText(const std::string& text, int32_t style)
{
    BPath path;
    path.SetFromString(text, style);
    const std::string first = path.ToString(style);
    BPath again;
    again.SetFromString(first, style);
    if (ChangedOnPurpose(path, style))
        return;
    fuzz::Require(again.ToString(style) == first, "write-read-write gives the same text");
}

struct SeedElement {
    const char* name;
    uint16_t kind;
    uint16_t extra = 0;
};

BPath SeedPath(std::initializer_list<SeedElement> elements)
{
    BPath path;
    for (const SeedElement& element : elements)
        path.AddElement(element.name, element.kind, element.extra);
    return path;
}

std::vector<BPath> SeedPaths()
{
    return {
        SeedPath({{"", kPathRoot}, {"home", kPathFolder}, {"Sample \xc3\xa9 1.wav", kPathFile}}),
        SeedPath({{"", kPathLibrary, 0x1AB}, {"Samples", kPathFolder}, {"..", kPathParent}, {"a%b.wav", kPathFile}}),
        SeedPath({{"", kPathRoot}, {"lib.qzx", kPathMonolith}, {"Samples", kPathFolder}, {"C.qcw", kPathFile}}),
        SeedPath({{"", kPathFactory}, {"set.qzr", kPathContainer}, {"x.wav", kPathFile}}),
        SeedPath({{"", kPathLibraryCoded, 0x0123}, {"", kPathLibraryUnnumbered}, {"z.aif", kPathFile}}),
        // A wide library number before a parent step reads back only from the
        // text that gives every field one width.
        SeedPath({{"", kPathLibraryCoded, 0xABBB}, {"..", kPathParent}, {"1004.wav", kPathFile}}),
    };
}

} // namespace

void fuzz::Prepare() {}

std::vector<fuzz::Seed> fuzz::Seeds()
{
    std::vector<Seed> seeds;
    int index = 0;
    for (const BPath& path : SeedPaths()) {
        const std::string n = std::to_string(index++);
        const std::vector<uint8_t> stream = StreamBytes(path);
        seeds.push_back({"stream-" + n, Prefixed(0, std::string(stream.begin(), stream.end()))});
        seeds.push_back({"encoded-" + n, Prefixed(1, std::string(path.GetPersistentText().c_str()))});
        seeds.push_back({"stored-" + n, Prefixed(2, path.ToStoredString())});
        seeds.push_back({"plain-" + n, Prefixed(3, path.ToString())});
        seeds.push_back({"windows-" + n, Prefixed(3 + 4 * BPath::kStyleWindows, path.ToString(BPath::kStyleWindows))});
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const std::string text(bytes.begin(), bytes.end());
    const int32_t style = (data[0] >> 2) & 3;
    fuzz::AllocationBound bound(size, 64, 64 * 1024);
    switch (data[0] & 3) {
    case 0:
        StreamForm(bytes);
        break;
    case 1:
        EncodedText(text.c_str());
        break;
    case 2:
        StoredText(text.c_str(), style);
        break;
    default:
        PlainText(text.c_str(), style);
        break;
    }
    return 0;
}
