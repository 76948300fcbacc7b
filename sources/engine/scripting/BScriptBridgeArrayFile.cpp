// The engine side of the scripts' array files: where each mode puts the
// file, inside the instrument's and the user's data folders only, and the
// queued saves and loads, whose files are written and read off the audio
// thread and whose arrays change only while it stands.

#include "engine/scripting/BScriptBridge.h"

#include "engine/core/BFormManager.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/ScriptFilePath.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "formats/files/ContentFolders.h"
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

// The array's name without its % or !, as the file is named; empty for a
// name of one character.
std::string FileStem(const char* name)
{
    return name != nullptr && name[0] != '\0' ? std::string(name + 1) : std::string();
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
    return folders;
}

std::filesystem::path BScriptBridge::ResolveScriptArrayFile(int32_t program, const char* name, int32_t mode,
                                                            const char* path, bool save)
{
    const std::vector<std::filesystem::path> folders = ScriptFileFolders(program);
    const std::filesystem::path& instrumentFolder = folders.front();
    const bool instrument = program >= 0 && !instrumentFolder.empty();
    std::error_code error;
    if (mode == kModeDialog)
        return ChooseScriptArrayFile(program, save);
    if (mode == kModeResource && save)
        return {};
    if (mode == kModeResource && program >= 0) {
        const BProgram* owner = Program(program);
        const std::string stem = FileStem(name);
        if (owner == nullptr || owner->resourcesPath.IsEmpty() || stem.empty())
            return {};
        const std::filesystem::path data = owner->resourcesPath.ToFileSystemPath() / "data";
        return ResolveScriptFilePath((data / (stem + ".qza")).string(), {data});
    }
    std::string requested;
    if (mode == kModeNamedAfterArray || mode == kModeResource) {
        // The multi has no instrument folder and names no file.
        if (program >= 0 && !instrument)
            ReportArrayFileMessage(program, "No resource container path defined!");
        const std::string stem = FileStem(name);
        if (!instrument || stem.empty())
            return {};
        const std::filesystem::path data = instrumentFolder / "Data";
        if (save)
            std::filesystem::create_directories(data, error);
        requested = (data / (stem + ".qza")).string();
    } else if (mode == kModeScriptPath && path != nullptr && path[0] != '\0') {
        requested = path;
        if (!HasArrayExtension(requested)) {
            ReportArrayFileMessage(program, std::string(path) + " was saved as " + path + ".qza (correct extension added)");
            requested += ".qza";
        }
    } else {
        return {};
    }
    const std::filesystem::path file = ResolveScriptFilePath(requested, folders);
    if (!file.empty() && !std::filesystem::is_directory(file.parent_path(), error)) {
        if (save && mode == kModeScriptPath)
            ReportArrayFileMessage(program, requested +
                                 " could not be written because the requested write location does not exist.");
        return {};
    }
    return file;
}

void BScriptBridge::ReportArrayFileMessage(int32_t program, const std::string& text)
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
    // The instrument's Data folder (made for a save), else its own folder;
    // the multi's, and an unsaved instrument's, the user's folder.
    std::filesystem::path start = ScriptFileFolders(program).front();
    std::error_code error;
    if (program < 0 || start.empty()) {
        start = GetUserContentFolder().ToFileSystemPath();
    } else {
        const std::filesystem::path data = start / "Data";
        if (save)
            std::filesystem::create_directories(data, error);
        if (std::filesystem::is_directory(data, error))
            start = data;
    }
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
        BAudioTaskQueue::Task report([&] { ReportArrayFileMessage(command.program, collectedArrayMessage_); });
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
    const std::filesystem::path file =
        ResolveScriptArrayFile(command.program, name, command.args[0], command.texts[1], save);
    const int32_t size = script->GetArraySizeByName(name, strings);
    if (file.empty() || size < 0)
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
        tasks_.RunSync(copyOut);
        if (!copied)
            return false;
        // The format keeps a line per element: such an element reads back as two.
        const auto hasLineFeed = [](const std::string& t) { return t.find('\n') != std::string::npos; };
        if (std::any_of(texts.begin(), texts.end(), hasLineFeed))
            ReportArrayFileMessage(command.program,
                                   std::string(name) + ": an element holding a line feed is read back as two elements");
        const bool written =
            strings ? WriteScriptStringArrayFile(name, texts, file) : WriteScriptIntArrayFile(name, values, file);
        if (!written && command.args[0] == kModeScriptPath)
            ReportArrayFileMessage(command.program,
                                   file.string() + " could not be written. This might be caused because of Tessaro "
                                                   "not having permission to write to the requested location.");
        return written;
    }
    // A failed read leaves the array as it was.
    std::string message;
    const bool read = strings ? ReadScriptStringArrayFile(name, texts, file, &message)
                              : ReadScriptIntArrayFile(name, values, file, &message);
    if (!message.empty())
        ReportArrayFileMessage(command.program, message);
    if (!read)
        return false;
    tasks_.RunSync(replace);
    return copied;
}
