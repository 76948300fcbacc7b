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
#include "gp/MessageBox.h"
#include "script/BScriptParser.h"
#include "script/ScriptArrayFile.h"
#include "uia/BMessage.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace scriptbridgearrayfile {

constexpr int32_t kSaveArrayCommand = 509;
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

void ShowArrayFileMessage(const std::string& text)
{
    BMessage::ShowMessageBox("", text, OV::GP::kIconInformation, OV::GP::kButtonsOK, OV::GP::kButtonOK);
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
            ShowArrayFileMessage("No resource container path defined!");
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
            ShowArrayFileMessage(std::string(path) + " was saved as " + path + ".qza (correct extension added)");
            requested += ".qza";
        }
    } else {
        return {};
    }
    const std::filesystem::path file = ResolveScriptFilePath(requested, folders);
    if (!file.empty() && !std::filesystem::is_directory(file.parent_path(), error)) {
        if (save && mode == kModeScriptPath)
            ShowArrayFileMessage(requested +
                                 " could not be written because the requested write location does not exist.");
        return {};
    }
    return file;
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
    BScriptParser* script = FindCallingScript(command);
    const char* name = command.texts[0];
    const bool strings = command.args[1] != 0;
    const bool save = command.code == kSaveArrayCommand;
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
        const bool written =
            strings ? WriteScriptStringArrayFile(name, texts, file) : WriteScriptIntArrayFile(name, values, file);
        if (!written && command.args[0] == kModeScriptPath)
            ShowArrayFileMessage(file.string() + " could not be written. This might be caused because of Tessaro not "
                                                 "having permission to write to the requested location.");
        return written;
    }
    // A failed read leaves the array as it was.
    if (!(strings ? ReadScriptStringArrayFile(name, texts, file) : ReadScriptIntArrayFile(name, values, file)))
        return false;
    tasks_.RunSync(replace);
    return copied;
}
