// The engine side of the scripts' array files: where each mode puts the
// file, inside the instrument's, its library's and the user's folders only,
// and the queued saves and loads, whose files are written and read off the
// audio thread and whose arrays change only while it stands.

#include "engine/scripting/BScriptBridge.h"

#include "engine/core/BFormManager.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/ScriptFilePath.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BLibraryInfo.h"
#include "formats/files/ContentFolders.h"
#include "formats/files/ResourceContainer.h"
#include "formats/files/UserFolders.h"
#include "script/BScriptParser.h"
#include "script/ScriptArrayFile.h"
#include "script/ScriptLogRecord.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>

namespace scriptbridgearrayfile {

constexpr int32_t kArrayFileSaveCode = 509;
constexpr int32_t kModeDialog = 0;
constexpr int32_t kModeNamedAfterArray = 1;
constexpr int32_t kModeResource = 2;
constexpr int32_t kModeScriptPath = 3;

bool HasArrayExtension(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".qza";
}

// get_folder's kinds.
constexpr int32_t kFolderInstallation = 0;
constexpr int32_t kFolderBase = 1;
constexpr int32_t kFolderInstrument = 2;
constexpr int32_t kFolderCommonFiles = 3;

// The array's name without its % or !, as the file is named; empty for a
// name of one character.
std::string FileStem(const char* name)
{
    return name != nullptr && name[0] != '\0' ? std::string(name + 1) : std::string();
}

// A folder path without the empty last element a trailing separator gives.
std::filesystem::path WithoutTrailingSeparator(std::filesystem::path folder)
{
    return folder.has_filename() ? folder : folder.parent_path();
}

// The installed folder of the instrument's library; empty outside a library
// and for a library this machine does not have.
std::filesystem::path LibraryFolder(const BProgram& program)
{
    const BLibraryInfo* library = program.libraryID != 0 ? BLibraryInfo::Find(program.libraryID, 0) : nullptr;
    std::filesystem::path folder;
    if (library == nullptr || !library->GetContentFolder().ToFileSystemPath(folder))
        return {};
    return WithoutTrailingSeparator(folder);
}

// The instrument's resource folder when it exists; empty otherwise.
std::filesystem::path ResourceFolder(const BProgram& program)
{
    std::filesystem::path folder;
    std::error_code error;
    if (program.resourcesPath.IsEmpty() || !program.resourcesPath.ToFileSystemPath(folder) ||
        !std::filesystem::is_directory(folder, error))
        return {};
    return WithoutTrailingSeparator(folder);
}

// The folder that holds the instrument's "Data" folder: its library's, else
// the one its resource folder lies in; empty when it has neither.
std::filesystem::path DataFolderOwner(const BProgram& program)
{
    const std::filesystem::path library = LibraryFolder(program);
    if (!library.empty())
        return library;
    const std::filesystem::path resources = ResourceFolder(program);
    return resources.empty() ? resources : resources.parent_path();
}

} // namespace scriptbridgearrayfile

using namespace scriptbridgearrayfile;

std::vector<std::filesystem::path> BScriptBridge::ScriptFileFolders(int32_t program) const
{
    const BProgram* owner = Program(program);
    std::vector<std::filesystem::path> folders;
    folders.push_back(owner != nullptr ? owner->GetDefaultSavePath().ToFileSystemPath().parent_path()
                                       : std::filesystem::path());
    folders.push_back(GetUserContentFolder().ToFileSystemPath());
    if (owner != nullptr) {
        folders.push_back(ResourceFolder(*owner));
        folders.push_back(LibraryFolder(*owner));
    }
    return folders;
}

std::filesystem::path BScriptBridge::ResolveScriptPanelPath(int32_t program, const char* path) const
{
    std::vector<std::filesystem::path> folders = ScriptFileFolders(program);
    // The user's folder is no folder of the instrument.
    folders.erase(folders.begin() + 1);
    if (program < 0 || path == nullptr || path[0] == '\0' || folders.front().empty())
        return {};
    const std::filesystem::path inside = ResolveScriptFilePath(path, folders);
    if (!inside.empty())
        return inside;
    // One of the folders itself.
    std::error_code error;
    const std::filesystem::path named = std::filesystem::path(path).is_relative() ? folders.front() / path : path;
    const std::filesystem::path resolved = WithoutTrailingSeparator(std::filesystem::weakly_canonical(named, error));
    for (const std::filesystem::path& folder : folders)
        if (!error && !folder.empty() && resolved == std::filesystem::weakly_canonical(folder, error))
            return resolved;
    return {};
}

std::string BScriptBridge::GetScriptFolderText(int32_t program, int32_t kind) const
{
    // A multi script's instrument folder is the first slot's.
    const BProgram* owner = Program(program >= 0 ? program : 0);
    std::filesystem::path folder;
    switch (kind) {
    case kFolderInstallation:
        folder = BAppSettings::Get().installFolderSlashText;
        break;
    case kFolderBase:
        if (program < 0)
            return {};
        folder = owner != nullptr ? LibraryFolder(*owner) : std::filesystem::path();
        if (folder.empty())
            folder = GetDocumentsFolder().ToFileSystemPath();
        break;
    case kFolderInstrument:
        if (owner != nullptr && !owner->GetDefaultSavePath().IsEmpty())
            folder = owner->GetDefaultSavePath().ToFileSystemPath().parent_path();
        break;
    case kFolderCommonFiles:
        folder = GetCommonFilesFolder().ToFileSystemPath();
        break;
    default:
        return {};
    }
    std::string text = WithoutTrailingSeparator(folder).generic_string();
    return text.empty() ? text : text + "/";
}

std::filesystem::path BScriptBridge::ResolveScriptArrayFile(int32_t program, const char* name, int32_t mode,
                                                            const char* path, bool save)
{
    std::error_code error;
    if (mode == kModeDialog)
        return ChooseScriptArrayFile(program, save);
    // Resource data files are only read, through ReadScriptArrayResource.
    if (mode == kModeResource)
        return {};
    // The multi has no instrument folders and names no file but by its path.
    const BProgram* owner = program >= 0 ? Program(program) : nullptr;
    const std::string stem = FileStem(name);
    if (mode == kModeNamedAfterArray) {
        const std::filesystem::path base = owner != nullptr ? DataFolderOwner(*owner) : std::filesystem::path();
        if (owner != nullptr && base.empty())
            ReportScriptFileMessage(program, "No resource container path defined!");
        if (base.empty() || stem.empty())
            return {};
        const std::filesystem::path data = base / "Data";
        if (save)
            std::filesystem::create_directories(data, error);
        if (!std::filesystem::is_directory(data, error))
            return {};
        return ResolveScriptFilePath((data / (stem + ".qza")).string(), {data});
    }
    if (mode != kModeScriptPath || path == nullptr || path[0] == '\0')
        return {};
    std::string requested = path;
    if (!HasArrayExtension(requested)) {
        ReportScriptFileMessage(program, std::string(path) + " was saved as " + path + ".qza (correct extension added)");
        requested += ".qza";
    }
    const std::vector<std::filesystem::path> folders = ScriptFileFolders(program);
    const std::filesystem::path file = ResolveScriptFilePath(requested, folders);
    if (!file.empty() && !std::filesystem::is_directory(file.parent_path(), error)) {
        if (save)
            ReportScriptFileMessage(program, requested +
                                 " could not be written because the requested write location does not exist.");
        return {};
    }
    return file;
}

bool BScriptBridge::ReadScriptArrayResource(int32_t program, const char* name, std::string& text)
{
    const BProgram* owner = program >= 0 ? Program(program) : nullptr;
    const std::string stem = FileStem(name);
    if (owner == nullptr || stem.empty())
        return false;
    const BPath file = resources::FindResourceFile(owner->resourceFolders, stem, resources::kData);
    if (file.IsEmpty())
        return false;
    text = resources::ReadFileToString(file);
    return true;
}

void BScriptBridge::ReportScriptFileMessage(int32_t program, const std::string& text)
{
    if (collectArrayMessages_) {
        collectedArrayMessage_ = text;
        return;
    }
    // The script's log and status line, never a box that would hold the engine.
    SetScriptStatusText(text.c_str());
    if (!IsScriptDebuggerAttached())
        return;
    ScriptLogRecord record;
    record.instrumentSlot = program;
    record.kind = ScriptLogRecord::kWarning;
    const size_t length = std::min(text.size(), sizeof record.text - 1);
    std::memcpy(record.text, text.data(), length);
    record.text[length] = 0;
    SendScriptLogRecord(record);
}

std::filesystem::path BScriptBridge::ChooseScriptArrayFile(int32_t program, bool save) const
{
    BFormManager* forms = host_.GetFormManager();
    if (forms == nullptr)
        return {};
    // The instrument's Data folder (made for a save). Without one: a library
    // instrument's dialog opens in the documents, another in its resource
    // folder's; the multi's and an instrument's without either, the documents.
    const BProgram* owner = program >= 0 ? Program(program) : nullptr;
    const std::filesystem::path base = owner != nullptr ? DataFolderOwner(*owner) : std::filesystem::path();
    std::filesystem::path start = base.empty() ? std::filesystem::path() : base / "Data";
    std::error_code error;
    if (!start.empty() && save)
        std::filesystem::create_directories(start, error);
    if (!start.empty() && !std::filesystem::is_directory(start, error))
        start = LibraryFolder(*owner).empty() ? base : std::filesystem::path();
    if (start.empty())
        start = GetDocumentsFolder().ToFileSystemPath();
    BPath chosen;
    forms->ChooseScriptArrayFile(chosen, BPath::FromFileSystemPath(start, true), save);
    return chosen.IsEmpty() ? std::filesystem::path() : chosen.ToFileSystemPath();
}

bool BScriptBridge::RunArrayFileCommand(const BAsyncCommand& command)
{
    // The status line has one writer at a time: what this thread has to say
    // is written while the audio thread stands.
    collectedArrayMessage_.clear();
    collectArrayMessages_ = true;
    const bool done = RunArrayFile(command);
    collectArrayMessages_ = false;
    if (!collectedArrayMessage_.empty()) {
        BAudioTaskQueue::Task report([&] { ReportScriptFileMessage(command.program, collectedArrayMessage_); });
        try {
            tasks_.RunSync(report);
        } catch (...) {
        }
    }
    return done;
}

bool BScriptBridge::RunArrayFile(const BAsyncCommand& command)
{
    BScriptParser* script = FindCallingScript(command);
    const char* name = command.texts[0];
    const bool strings = command.args[1] != 0;
    const bool save = command.code == kArrayFileSaveCode;
    if (script == nullptr)
        return false;
    const int32_t size = script->GetArraySizeByName(name, strings);
    if (size < 0)
        return false;
    bool copied = false;
    std::vector<int32_t> values(size_t(strings ? 0 : size), 0);
    std::vector<std::string> texts(size_t(strings ? size : 0));
    BAudioTaskQueue::Task copyOut([&] {
        copied = strings ? script->CopyStringArrayOut(name, texts) : script->CopyIntArrayOut(name, values);
    });
    BAudioTaskQueue::Task replace([&] {
        copied = strings ? script->ReplaceStringArrayValues(name, texts) : script->ReplaceIntArrayValues(name, values);
    });
    if (save) {
        const std::filesystem::path file =
            ResolveScriptArrayFile(command.program, name, command.args[0], command.texts[1], true);
        if (file.empty())
            return false;
        tasks_.RunSync(copyOut);
        if (!copied)
            return false;
        // The format keeps a line per element: such an element reads back as two.
        const auto hasLineFeed = [](const std::string& t) { return t.find('\n') != std::string::npos; };
        if (std::any_of(texts.begin(), texts.end(), hasLineFeed))
            ReportScriptFileMessage(command.program,
                                   std::string(name) + ": an element holding a line feed is read back as two elements");
        const bool written =
            strings ? WriteScriptStringArrayFile(name, texts, file) : WriteScriptIntArrayFile(name, values, file);
        if (!written && command.args[0] == kModeScriptPath)
            ReportScriptFileMessage(command.program,
                                   file.string() + " could not be written. This might be caused because of Tessaro "
                                                   "not having permission to write to the requested location.");
        return written;
    }
    // A failed read leaves the array as it was.
    std::string message;
    const bool read = LoadScriptArrayFile(*this, command.program, name, command.args[0], command.texts[1], strings,
                                          values, texts, &message);
    if (!message.empty())
        ReportScriptFileMessage(command.program, message);
    if (!read)
        return false;
    tasks_.RunSync(replace);
    return copied;
}
