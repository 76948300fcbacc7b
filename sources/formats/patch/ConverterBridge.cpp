#include "formats/patch/ConverterBridge.h"

#include "formats/files/BPathFileTypes.h"
#include "formats/files/FolderOperations.h"
#include "formats/files/UserFolders.h"
#include "platform/FormatConverter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <mutex>

namespace {

constexpr const char* kConversionFolderName = "Temporary Conversions";
constexpr const char* kLibraryFileName = "tconvert64.xyz";

// Ranges of relocatable item types, both ends included.
constexpr std::pair<int32_t, int32_t> kRelocatableTypes[] = {
    {192, 193}, {202, 202}, {206, 214}, {222, 222}, {270, 270}, {275, 277}, {279, 279}, {300, 300},
    {305, 305}, {310, 313}, {318, 321}, {327, 330}, {376, 376}, {421, 422}, {426, 427}, {430, 431},
    {442, 445}, {458, 462}, {488, 488},
};

std::mutex g_folderMutex;
BPath g_conversionFolder;
bool g_conversionFolderBuilt = false;

void ForgetConversionFolder()
{
    std::lock_guard lock(g_folderMutex);
    g_conversionFolder.Clear();
    g_conversionFolderBuilt = false;
}

bool ParseHex(std::string_view& text, int32_t& out)
{
    size_t n = 0;
    while (n < text.size() && n < 8 && std::isxdigit(static_cast<unsigned char>(text[n])))
        ++n;
    if (n == 0)
        return false;
    uint32_t value = 0;
    std::from_chars(text.data(), text.data() + n, value, 16);
    out = static_cast<int32_t>(value);
    text.remove_prefix(n);
    return true;
}

bool ParseCountedText(std::string_view& text, std::string& out)
{
    size_t n = 0;
    while (n < text.size() && n < 4 && text[n] >= '0' && text[n] <= '9')
        ++n;
    if (n == 0)
        return false;
    size_t length = 0;
    std::from_chars(text.data(), text.data() + n, length);
    text.remove_prefix(n);
    // The length is checked against what remains before anything is taken.
    if (length > text.size())
        return false;
    out.assign(text.substr(0, length));
    text.remove_prefix(length);
    return true;
}

} // namespace

bool IsRelocatableConverterItemType(int32_t type)
{
    return std::any_of(std::begin(kRelocatableTypes), std::end(kRelocatableTypes),
                       [type](const auto& range) { return type >= range.first && type <= range.second; });
}

std::unique_ptr<TConvertWrapper> TConvertWrapperImpl::Clone() const
{
    return std::make_unique<TConvertWrapperImpl>(descriptor_);
}

template <typename Operation>
void TConvertWrapperImpl::RewriteSourcePath(Operation operation)
{
    std::string& text = descriptor_.texts[0];
    if (text.empty() || !IsRelocatableConverterItemType(descriptor_.t))
        return;
    BPath path;
    path.SetFromString(text, BPath::kStyleNative);
    operation(path);
    if (path.GetConverter() != nullptr) {
        text.clear();
        return;
    }
    text.clear();
    path.Format(text, BPath::kStyleNative);
}

void TConvertWrapperImpl::MakeAbsolute(const BPath& base)
{
    RewriteSourcePath([&base](BPath& path) { path.MakeAbsolute(base); });
}

void TConvertWrapperImpl::MakeRelative(const BPath& base)
{
    RewriteSourcePath([&base](BPath& path) { path.MakeRelative(base); });
}

void TConvertWrapperImpl::Normalize()
{
    RewriteSourcePath([](BPath& path) { path.Normalize(); });
}

std::string TConvertWrapperImpl::GetPersistentText() const
{
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "#p%08xv%08xl%08xs%08xt%08xf%08xh%dc%dr%d",
                  static_cast<uint32_t>(descriptor_.p), static_cast<uint32_t>(descriptor_.v),
                  static_cast<uint32_t>(descriptor_.l), static_cast<uint32_t>(descriptor_.s),
                  static_cast<uint32_t>(descriptor_.t), static_cast<uint32_t>(descriptor_.f), descriptor_.h,
                  descriptor_.c, descriptor_.r);
    std::string out = numbers;
    // Four length digits: longer texts are cut so that the form stays readable.
    auto addText = [&out](char letter, const std::string& text) {
        if (text.empty())
            return;
        const size_t length = std::min<size_t>(text.size(), 9999);
        char head[8];
        std::snprintf(head, sizeof head, "%c%04zu", letter, length);
        out += head;
        out.append(text, 0, length);
    };
    addText('P', descriptor_.texts[0]);
    addText('N', descriptor_.texts[1]);
    return out;
}

bool TConvertWrapperImpl::IsEqual(const TConvertWrapper& other, bool /*ignoreCase*/) const
{
    const TConvertDescriptor* theirs = other.GetDescriptor();
    return theirs != nullptr && *theirs == descriptor_;
}

std::unique_ptr<TConvertWrapper> TConvertWrapperImpl::FromPersistentText(std::string_view text)
{
    TConvertDescriptor descriptor;
    while (!text.empty()) {
        const char letter = text.front();
        text.remove_prefix(1);
        bool ok = false;
        switch (letter) {
        case 'p': ok = ParseHex(text, descriptor.p); break;
        case 'v': ok = ParseHex(text, descriptor.v); break;
        case 'l': ok = ParseHex(text, descriptor.l); break;
        case 's': ok = ParseHex(text, descriptor.s); break;
        case 't': ok = ParseHex(text, descriptor.t); break;
        case 'f': ok = ParseHex(text, descriptor.f); break;
        case 'h':
        case 'c':
        case 'r':
            if (!text.empty()) {
                const uint8_t value = text.front() != '0' ? 1 : 0;
                (letter == 'h' ? descriptor.h : letter == 'c' ? descriptor.c : descriptor.r) = value;
                text.remove_prefix(1);
                ok = true;
            }
            break;
        case 'P': ok = ParseCountedText(text, descriptor.texts[0]); break;
        case 'N': ok = ParseCountedText(text, descriptor.texts[1]); break;
        default: break;
        }
        if (!ok)
            return nullptr;
    }
    return std::make_unique<TConvertWrapperImpl>(descriptor);
}

void SetConverterItem(BPath& path, const TConvertDescriptor& descriptor)
{
    path.Clear();
    path.SetConverter(std::make_unique<TConvertWrapperImpl>(descriptor));
}

bool QueryConverterFormat(const BPath& path, TConvertDescriptor& out)
{
    if (const TConvertWrapper* converter = path.GetConverter()) {
        const TConvertDescriptor* descriptor = converter->GetDescriptor();
        if (descriptor == nullptr)
            return false;
        out = *descriptor;
        return true;
    }
    if (path.IsEmpty())
        return false;
    if (!path.IsFile()) {
        out = TConvertDescriptor{};
        path.Format(out.texts[0], BPath::kStyleNative);
        out.t = static_cast<int32_t>(kConverterFolderItemType);
        return true;
    }
    if (!IsConverterExtension(path.GetExtensionUpper()))
        return false;
    TConvertDescriptor query;
    path.Format(query.texts[0], BPath::kStyleNative);
    bool found = false;
    ConverterCallbacks callbacks;
    callbacks.progressText = [](const char*) { return true; };
    callbacks.progressValue = [](int32_t, int32_t) { return true; };
    callbacks.onResult = [&](int32_t count, const ConverterResultRecord& record) {
        if (count <= 0)
            return;
        // The converter describes the file as a record whose first number is t.
        TConvertDescriptor described = query;
        described.t = record.type;
        for (size_t i = 0; i < record.texts.size() && i < described.texts.size(); ++i)
            described.texts[i] = record.texts[i];
        out = described;
        found = found || described.t != 0;
    };
    if (!ConvertWithLibrary(query, 0, callbacks))
        return false;
    return found;
}

bool LoadConverterLibrary()
{
    TConvertWrapper::SetFactory(&TConvertWrapperImpl::FromPersistentText);
    ForgetConversionFolder();
    BPath library = GetCommonFilesFolder();
    if (library.IsEmpty())
        return false;
    library.AddElement(kLibraryFileName, kPathFile);
    library = library.WithoutExtension();
    library.AddExtension("so");
    if (!platform::loadFormatConverter(library.ToString()))
        return false;
    const BPath folder = GetConversionFolder();
    if (!folder.IsEmpty()) {
        if (!folder.IsExistingFolder())
            folder.CreateFolders(false);
        DeleteFolderContents(folder, true);
    }
    return true;
}

void UnloadConverterLibrary()
{
    EmptyConversionFolder();
    platform::unloadFormatConverter();
}

bool IsConverterAvailable()
{
    return platform::isFormatConverterAvailable();
}

BPath GetConversionFolder()
{
    std::lock_guard lock(g_folderMutex);
    if (!g_conversionFolderBuilt) {
        BPath folder = GetLocalAppDataFolder();
        if (!folder.IsEmpty()) {
            folder.AddElement(kConversionFolderName, kPathFolder);
            g_conversionFolder = folder;
            g_conversionFolderBuilt = true;
        }
    }
    return g_conversionFolder;
}

void EmptyConversionFolder()
{
    const BPath folder = GetConversionFolder();
    if (!folder.IsEmpty() && folder.IsExistingFolder())
        DeleteFolderContents(folder, true);
}

namespace {

struct CallContext {
    const ConverterCallbacks* callbacks;
};

bool OnProgressText(void* context, const char* text)
{
    const auto* callbacks = static_cast<CallContext*>(context)->callbacks;
    return !callbacks->progressText || callbacks->progressText(text != nullptr ? text : "");
}

bool OnProgressValue(void* context, int32_t done, int32_t total)
{
    const auto* callbacks = static_cast<CallContext*>(context)->callbacks;
    return !callbacks->progressValue || callbacks->progressValue(done, total);
}

void OnResult(void* context, int32_t count, const platform::ConverterResult* result)
{
    const auto* callbacks = static_cast<CallContext*>(context)->callbacks;
    if (!callbacks->onResult)
        return;
    ConverterResultRecord record;
    if (result != nullptr) {
        record.type = result->type;
        for (int32_t i = 0; i < result->textCount && result->texts != nullptr; ++i)
            record.texts.emplace_back(result->texts[i] != nullptr ? result->texts[i] : "");
    }
    callbacks->onResult(count, record);
}

} // namespace

bool ConvertWithLibrary(const TConvertDescriptor& descriptor, uint32_t optionFlags, const ConverterCallbacks& callbacks)
{
    if (!platform::isFormatConverterAvailable())
        return false;
    platform::ConverterRequest request;
    const int32_t numbers[6] = {descriptor.p, descriptor.v, descriptor.l, descriptor.s, descriptor.t, descriptor.f};
    std::copy(std::begin(numbers), std::end(numbers), request.numbers);
    request.flags[0] = descriptor.reserved;
    request.flags[1] = descriptor.h;
    request.flags[2] = descriptor.c;
    request.flags[3] = descriptor.r;
    for (int32_t i = 0; i < TConvertDescriptor::kTextCount; ++i)
        request.texts[i] = descriptor.texts[i].c_str();
    const uint32_t options[2] = {optionFlags, descriptor.reserved};
    CallContext context{&callbacks};
    return platform::callFormatConverter(request, options, &OnProgressText, &OnProgressValue, &OnResult, &context);
}
