/*
 * Replaces one program of the rack with an instrument object, as a transaction over the whole
 * rack. The UI entry point refuses to start beside another progress job and otherwise runs the
 * assignment as one. The assignment checks the values, saves the rack to memory, and only then
 * empties and rebuilds the program. An exception during the rebuild brings the saved bytes back,
 * and if that fails they go to a file. Stages and outcomes are sent to the debugging client along
 * the way.
 */
#include "engine/control/InstrumentAssignment.h"

#include "engine/control/InstrumentImport.h"
#include "engine/core/BEngine.h"
#include "engine/core/BEngineDialogs.h"
#include "engine/core/BEngineGuards.h"
#include "engine/core/EngineMessageBoxes.h"
#include "engine/core/HeldScriptRecompiles.h"
#include "engine/core/VUXProgressDialogFrontend.h"
#include "engine/editing/BGroupReset.h"
#include "engine/editing/InstrumentSettingsEdits.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "formats/files/UserFolders.h"
#include "gp/MemoryStream.h"
#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/ipc/LinkLog.h"
#include "scrivointegration/ScrivoDebuggingClient.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using ov::scrivo::data::StructObject;

// The kinds used here are 0 for the start, 1 for a build stage, 2 for success and 3 for a failure.
// Without a connected client the message is dropped, so the outcome must also travel through
// return values.
void notifyAuthoringTool(BEngine& engine, int32_t kind, const std::string& text)
{
    if (auto* client = engine.GetDebuggingClient())
        client->notify(kind, text);
}

// Only the first row carries data; the others get -1.0 and no text. Callers pass a fraction of
// -1.0 with the busy mode, when no share of the work is known.
void showProgress(VUXProgressDialogFrontend* progress, bool busy, double fraction, const std::string& text)
{
    if (progress == nullptr)
        return;
    progress->SetRowCount(1, 0);
    progress->SetBusyMode(busy, 6);
    const double values[VUXProgressDialogFrontend::kRows] = {fraction, -1.0, -1.0, -1.0};
    const char* const texts[VUXProgressDialogFrontend::kRows] = {text.c_str(), nullptr, nullptr, nullptr};
    progress->SetProgress(values, texts, -1);
}

// The whole rack as the host's state holds it; empty when it cannot be written.
std::vector<uint8_t> saveRack(BEngine& engine)
{
    // An empty vector is the failure signal, so the caller needs no separate flag. The byte order
    // set here must match the one in restoreRack, or the saved state could not be read back.
    OV::GP::MemoryStream stream;
    if (!stream.open(OV::GP::kModeUpdate, 262144, 2.0f))
        return {};
    stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    if (!engine.WriteSoundContainer(stream))
        return {};
    // After writing, tell() stands at the end of the written data and so gives the length to copy.
    // The copy is needed because the stream's memory ends with this function.
    const uint8_t* data = stream.memory().data();
    return std::vector<uint8_t>(data, data + stream.memory().tell());
}

bool restoreRack(BEngine& engine, const std::vector<uint8_t>& saved)
{
    // The rack is emptied before the saved state is opened, so a false result means that the old
    // content is gone from the engine and `saved` must be kept by the caller.
    engine.EraseMulti();
    OV::GP::MemoryStream stream;
    if (!stream.openConstBuffer(saved.data(), saved.size()))
        return false;
    stream.setByteOrder(OV::GP::Stream::kNativeOrder);
    return engine.RecallProjectRepository(stream, true);
}

// A rack that could not be put back is not lost: its state stays on disk,
// where the user can load it as a multi.
std::string keepOnDisk(const std::vector<uint8_t>& saved)
{
    std::filesystem::path folder;
    if (!GetLocalAppDataFolder().ToFileSystemPath(folder))
        return {};
    const std::filesystem::path file = folder / "rack before push.state";
    // The error is not looked at here: if the folder is missing, the file cannot open, good() is
    // false and the empty path reports it. The file name is fixed, so a later failure overwrites
    // the earlier state.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
    return out.good() ? file.string() : std::string();
}

void build(BEngine& engine, int32_t programIndex, const StructObject& instrument, VUXProgressDialogFrontend* progress)
{
    // The guards cover the whole rebuild and are released on return or when an exception leaves
    // this function. The edit lock is therefore gone before the caller starts to restore the rack,
    // which runs outside this scope.
    const EngineBusyFlagGuard busyFlag(engine);
    const GlobalBusyScope busy;
    const BEngine::EditLock lock(engine, BBank::SlotOfProgram(programIndex));
    BGroupReset(engine).ResetToEmptyGroup(programIndex);
    // A push without a name leaves the name as the reset left it.
    if (const auto name = instrument.findString("name"))
        SetProgramName(engine, programIndex, name->value());
    ImportScripts(engine, programIndex, instrument);
    ImportGroups(engine, programIndex, instrument, [&](int32_t group, int32_t count) {
        // The casts keep the division from being an integer one, which would give 0 until the last
        // group: group 3 of 4 reports 0.75.
        showProgress(progress, false, static_cast<float>(group) / static_cast<float>(count),
                     fmt::format("Group {} of {}", group, count));
        notifyAuthoringTool(engine, 1, fmt::format("Group {}/{}", group, count));
    });
    showProgress(progress, true, -1.0, "Verifying");
    notifyAuthoringTool(engine, 1, "Verifying");
    engine.FinishLoad(programIndex, false, -1, true);
    engine.UpdateSlotState(programIndex, true, true);
}

} // namespace

std::optional<std::string> AssignOnUiThread(BEngine& engine, int32_t programIndex, const StructObject& instrument)
{
    BEngineDialogs* dialogs = engine.GetEngineDialogs();
    if (dialogs == nullptr) {
        SCRIVO_LINK_LOG(spdlog::level::err, "Engine dialogs are null.");
        return std::string("Engine dialogs are null.");
    }
    if (dialogs->IsProgressRunning()) {
        notifyAuthoringTool(engine, 3, kAlreadyLoading);
        return std::string(kAlreadyLoading);
    }
    std::optional<std::string> failure;
    // The lambda holds references to the local `failure` and to the caller's instrument, so this
    // relies on RunWithProgress returning only after the job has ended.
    dialogs->RunWithProgress(
        [&](VUXProgressDialogFrontend* progress) { failure = AssignInstrument(engine, programIndex, instrument, progress); },
        "Progress");
    return failure;
}

std::optional<std::string> AssignInstrument(BEngine& engine, int32_t programIndex, const StructObject& instrument,
                                            VUXProgressDialogFrontend* progress)
{
    // A free entry ends before any stage is sent, and its empty result looks the same to the
    // caller as a successful push.
    if (!engine.IsProgramSlotUsed(programIndex))
        return std::nullopt;
    if (progress != nullptr) {
        const auto name = instrument.findString("name");
        progress->SetTitle("Building " + (name != nullptr ? name->value() : std::string()));
    }
    showProgress(progress, true, -1.0, "Preparing");
    notifyAuthoringTool(engine, 0, "Preparing");
    try {
        // Checked before the save: a value the field refuses changes nothing.
        CheckInstrumentValues(instrument);
    } catch (const std::exception& error) {
        const std::string message = fmt::format("push failed ({})", error.what());
        notifyAuthoringTool(engine, 3, message);
        return message;
    }
    std::vector<uint8_t> saved = saveRack(engine);
    if (saved.empty()) {
        SCRIVO_LINK_LOG(spdlog::level::err, "push rejected, saving state failed");
        // The tool waits for an outcome: it is told, too.
        notifyAuthoringTool(engine, 3, "push rejected, saving state failed");
        return std::string("push rejected, saving state failed");
    }
    // Declared before the held recompiles and so destroyed after them: the recompiles are released
    // while this guard still stands.
    const EngineNotifyGuard notify(engine);
    // Every edit of the push asks for a recompile: the scripts compile once,
    // after the tool heard the outcome, so that it hears the outcome first.
    const HeldScriptRecompiles recompiles(engine);
    try {
        build(engine, programIndex, instrument, progress);
    } catch (const std::exception& error) {
        const std::string message = fmt::format("push failed ({})", error.what());
        // The saved state is that of the whole rack, so a failed push into one program reloads the
        // other slots as well.
        if (restoreRack(engine, saved)) {
            SCRIVO_LINK_LOG(spdlog::level::warn, "{}, restoring succeeded", message);
            notifyAuthoringTool(engine, 3, message);
            return message;
        }
        SCRIVO_LINK_LOG(spdlog::level::err, "{}, restoring failed", message);
        const std::string kept = keepOnDisk(saved);
        // The path is named only if the file was really written. The tool then gets two failure
        // messages, the cause first and the failed restore second.
        ShowMessageText(kept.empty() ? "The rack could not be restored after a push from the authoring tool."
                                     : "The rack could not be restored after a push from the authoring tool.\n"
                                       "Its state before the push is kept in\n" + kept);
        notifyAuthoringTool(engine, 3, message);
        notifyAuthoringTool(engine, 3, "Restoring failed");
        return message;
    }
    notifyAuthoringTool(engine, 2, "");
    return std::nullopt;
}
