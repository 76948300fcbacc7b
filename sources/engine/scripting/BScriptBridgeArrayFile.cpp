// The engine side of the scripts' array files: where each mode puts the
// file, inside the instrument's and the user's data folders only, and the
// queued saves and loads, whose files are written and read off the audio
// thread and whose arrays change only while it stands.

#include "engine/scripting/BScriptBridge.h"

#include "engine/patch/BProgram.h"
#include "engine/patch/ScriptFilePath.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "formats/files/ContentFolders.h"
#include "script/BScriptParser.h"
#include "script/ScriptArrayFile.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace scriptbridgearrayfile {

constexpr int32_t kCodeSaveArray = 509;
constexpr int32_t kModeNamedAfterArray = 1;
constexpr int32_t kModeScriptPath = 3;

bool HasArrayExtension(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".qza";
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
    std::string requested;
    if (mode == kModeNamedAfterArray) {
        // The multi has no instrument folder; a name is one character at least.
        if (program < 0 || folders.front().empty() || name == nullptr || name[0] == '\0' || name[1] == '\0')
            return {};
        const std::filesystem::path data = folders.front() / "Data";
        std::error_code error;
        if (save)
            std::filesystem::create_directories(data, error);
        requested = (data / (std::string(name + 1) + ".qza")).string();
    } else if (mode == kModeScriptPath && path != nullptr && path[0] != '\0') {
        requested = path;
        if (!HasArrayExtension(requested))
            requested += ".qza";
    } else {
        return {};
    }
    return ResolveScriptFilePath(requested, folders);
}

bool BScriptBridge::RunArrayFileCommand(const BAsyncCommand& command)
{
    BScriptParser* script = FindCallingScript(command);
    const char* name = command.texts[0];
    const bool strings = command.args[1] != 0;
    const bool save = command.code == kCodeSaveArray;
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
        return strings ? WriteScriptStringArrayFile(name, texts, file) : WriteScriptIntArrayFile(name, values, file);
    }
    // A failed read leaves the array as it was.
    if (!(strings ? ReadScriptStringArrayFile(name, texts, file) : ReadScriptIntArrayFile(name, values, file)))
        return false;
    tasks_.RunSync(replace);
    return copied;
}
