// The stored forms of a path: the binary stream form, the encoded text of the
// settings, the portable text of patch files and plain text. The first input
// byte picks the form; whatever reads is written, read and written again.

#include "FuzzHarness.h"

#include "engine/memory/BPoolString.h"
#include "formats/files/BPath.h"
#include "formats/files/BPathElement.h"
#include "gp/MemoryStream.h"

#include <cctype>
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

// A relative path whose first name looks like a drive ("m:") is written
// without the "./" that kept it relative, and reads back rooted.
bool StartsWithDriveLikeName(const BPath& path)
{
    if (path.GetElementCount() == 0 || path.GetElement(0)->GetKind() == kPathRoot)
        return false;
    const std::string& name = path.GetElementName(0);
    return name.size() == 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

bool HasDotElement(const BPath& path)
{
    for (int32_t i = 0; i < path.GetElementCount(); ++i)
        if (path.GetElementName(i) == ".")
            return true;
    return false;
}

// The stored-text faults being mended elsewhere, each stepped over by name.
bool KnownStoredTextFault(const BPath& path, const std::string& written, int32_t style)
{
    // ".\" reads as the empty path, whose written text "" is refused.
    if (path.IsEmpty() && !fuzz::Checked("stored-empty-path-round-trip"))
        return true;
    // ":name" reads as a relative name but is written without its colon,
    // which then reads as a volume.
    if (style == BPath::kStyleColon && !fuzz::Checked("colon-relative-round-trip"))
        return true;
    // The monolith name's length is written in another measure than it is
    // read in when the name holds bytes that are not UTF-8.
    if (written.find(":::m") != std::string::npos && !fuzz::Checked("monolith-length-round-trip"))
        return true;
    // A name that begins with ":::" is written as it is and then taken for
    // the monolith marker.
    if (written.rfind(":::", 0) == 0 && !fuzz::Checked("marker-name-round-trip"))
        return true;
    // A name that begins with a backslash is written as it is and read back
    // as a text written on Windows.
    if (written.find('\\') != std::string::npos && !fuzz::Checked("backslash-name-round-trip"))
        return true;
    if (StartsWithDriveLikeName(path) && !fuzz::Checked("drive-like-name-round-trip"))
        return true;
    // A "." read from a backslash text stays as an element, which the next
    // read drops.
    return HasDotElement(path) && !fuzz::Checked("dot-element-round-trip");
}

void StoredText(const std::string& text, int32_t style)
{
    BPath path = Marked();
    if (!path.SetFromStoredString(BPoolString(text.c_str()), style)) {
        fuzz::Require(path.IsEqual(Marked(), false), "a refused stored text leaves the path as it was");
        return;
    }
    const std::string first = path.ToStoredString(style);
    if (KnownStoredTextFault(path, first, style))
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
    if (style == BPath::kStyleColon && !fuzz::Checked("colon-relative-round-trip"))
        return;
    // Folders without a name at the start are written as the two leading
    // backslashes of a network path, which read as nothing.
    const bool leadingEmptyFolder = path.GetElementCount() > 0 && path.GetElement(0)->GetKind() == kPathFolder &&
                                    path.GetElementName(0).empty();
    if (leadingEmptyFolder && !fuzz::Checked("leading-empty-folder-round-trip"))
        return;
    if (HasDotElement(path) && !fuzz::Checked("dot-element-round-trip"))
        return;
    if (StartsWithDriveLikeName(path) && !fuzz::Checked("drive-like-name-round-trip"))
        return;
    fuzz::Require(again.ToString(style) == first, "write-read-write gives the same text");
}

std::vector<BPath> SeedPaths()
{
    std::vector<BPath> paths;
    BPath plain;
    plain.AddElement("", kPathRoot);
    plain.AddElement("home", kPathFolder);
    plain.AddElement("Sample \xc3\xa9 1.wav", kPathFile);
    paths.push_back(plain);
    BPath library;
    library.AddElement("", kPathLibrary, 0x1AB);
    library.AddElement("Samples", kPathFolder);
    library.AddElement("..", kPathParent);
    library.AddElement("a%b.wav", kPathFile);
    paths.push_back(library);
    BPath monolith;
    monolith.AddElement("", kPathRoot);
    monolith.AddElement("lib.qzx", kPathMonolith);
    monolith.AddElement("Samples", kPathFolder);
    monolith.AddElement("C.qcw", kPathFile);
    paths.push_back(monolith);
    BPath container;
    container.AddElement("", kPathFactory);
    container.AddElement("set.qzr", kPathContainer);
    container.AddElement("x.wav", kPathFile);
    paths.push_back(container);
    BPath coded;
    coded.AddElement("", kPathLibraryCoded, 0x0123);
    coded.AddElement("", kPathLibraryUnnumbered);
    coded.AddElement("z.aif", kPathFile);
    paths.push_back(coded);
    // A wide library number before a parent step reads back only from the
    // text that gives every field one width.
    BPath wide;
    wide.AddElement("", kPathLibraryCoded, 0xABBB);
    wide.AddElement("..", kPathParent);
    wide.AddElement("1004.wav", kPathFile);
    paths.push_back(wide);
    return paths;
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
