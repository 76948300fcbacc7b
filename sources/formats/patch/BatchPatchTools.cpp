/*
 * Runs whole folders of patches through the engine, either collecting them with their samples into
 * a new place or saving them again where they are. Each file is loaded into the emptied rack, its
 * file references are read from the loaded programs, and the patch is saved from there. Since this
 * uses the user's own rack, both batches first put its contents aside and bring them back on the
 * way out. A choice number runs through the helpers: 0 or more means the first slot, negative the
 * whole rack.
 */
#include "formats/patch/BatchPatchTools.h"

#include "engine/core/BEngineLifecycle.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BFilePathOps.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/files/DatabaseFolders.h"
#include "formats/files/BatchCollector.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "gp/MessageBox.h"
#include "uia/ShellHelpers.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace BatchTools {

namespace {

// Takes the icon before the buttons, while showMessageBox wants it after the default button; the
// two orders must not be mixed up.
int32_t BatchAsk(const std::string& text, int32_t icon, int32_t buttons, int32_t defaultButton)
{
    return OV::GP::showMessageBox(text.data(), text.size(), buttons, defaultButton, icon, nullptr);
}

void BatchLog(std::FILE* log, const std::string& text)
{
    // Without a log the text is dropped. The text is written as it is and not as a format, so a
    // percent sign in a file name does no harm.
    if (log != nullptr) std::fputs(text.c_str(), log);
}

// Older monoliths carry the mark in their header; the ones this program
// saves are file containers holding the patch and its samples.
bool BatchIsMonolith(const BPath& file)
{
    return IsMonolithPatchFile(file) || IsFileContainer(file);
}

// 0 for instruments and banks (the first rack slot), -1 for a multi.
int32_t BatchProgramChoice(const BPath& file, int32_t previous)
{
    // Any other extension keeps the previous choice, so the caller's starting value decides for
    // the first file.
    const std::string extension = file.GetExtensionUpper();
    if (extension == "QZI" || extension == "QZB") return 0;
    if (extension == "QZM") return -1;
    return previous;
}

// Asked after a load, because a successful load result alone does not show that a program arrived
// in the slot.
bool BatchFirstSlotHoldsProgram(BEngine& engine)
{
    const BProgramContainer* slot = FaceOf(engine).GetRack()->GetSlot(0);
    return slot != nullptr && slot->GetProgramCount() > 0;
}

// The programs a choice stands for: the first slot's, or the whole rack's.
// The program indexes of the first slot (choice 0) or of the whole rack.
std::vector<int32_t> BatchProgramIndexes(BEngine& engine, int32_t choice)
{
    // An index is the slot number times kProgramsPerSlot plus the place in the slot: place 3 of
    // slot 2 gives 2 * kProgramsPerSlot + 3. Empty places are left out, so callers use the
    // programs of these indexes without a null test.
    std::vector<int32_t> indexes;
    for (int32_t s = 0; s < BBank::kSlotCount; ++s) {
        if (choice >= 0 && s != 0) break;
        const BProgramContainer* slot = FaceOf(engine).GetRack()->GetSlot(s);
        for (int32_t e = 0; slot != nullptr && e < BProgramContainer::kProgramCount; ++e)
            if (slot->GetProgram(e) != nullptr) indexes.push_back(s * BBank::kProgramsPerSlot + e);
    }
    return indexes;
}

std::vector<BProgram*> BatchPrograms(BEngine& engine, int32_t choice)
{
    std::vector<BProgram*> programs;
    for (const int32_t index : BatchProgramIndexes(engine, choice))
        programs.push_back(FaceOf(engine).GetProgram(index));
    return programs;
}

// Gives one entry per zone, so a sample played by twelve zones is listed twelve times.
std::vector<BPath> BatchSamplePaths(BEngine& engine, int32_t choice)
{
    std::vector<BPath> paths;
    for (BProgram* program : BatchPrograms(engine, choice))
        for (BZone* zone : program->GetZones())
            if (zone != nullptr && zone->GetSample() != nullptr) paths.push_back(zone->GetSample()->path);
    return paths;
}

std::vector<BPath> BatchWallpaperPaths(BEngine& engine, int32_t choice)
{
    std::vector<BPath> paths;
    for (BProgram* program : BatchPrograms(engine, choice))
        if (!program->wallpaperFile.IsEmpty()) paths.push_back(program->wallpaperFile);
    return paths;
}

// A multi also carries its output section's.
std::vector<BPath> BatchImpulsePaths(BEngine& engine, int32_t choice)
{
    // One callback serves the programs and the output section, so both skip convolutions without
    // an impulse file in the same way.
    std::vector<BPath> paths;
    const auto add = [&](BParFXIRC& irc) {
        if (!irc.impulseResponse.IsEmpty()) paths.push_back(irc.impulseResponse);
    };
    for (BProgram* program : BatchPrograms(engine, choice)) program->ForEachConvolution(add);
    if (choice < 0) FaceOf(engine).GetRack()->GetOutputConfiguration().ForEachConvolution(add);
    return paths;
}

// Copies each gathered file to its planned place (an existing copy is an
// earlier patch's) and points the programs at the copies. False when a copy
// failed; those programs keep the source.
template <class Point>
bool BatchRewriteFiles(const BatchCollect::BatchCollector& collector, Point&& point)
{
    bool written = true;
    for (size_t i = 0; i < collector.GetSources().size(); ++i) {
        // Sources and destinations belong together by position.
        const BPath& from = collector.GetSources()[i];
        const BPath& to = collector.GetDestinations()[i];
        std::string error;
        // The copy is tried only when nothing lies at the destination. A failed copy skips the
        // callback: if the second of three fails, the first and third are still pointed at their
        // copies and the result is false.
        if (!to.Exists() && !PatchSaver::CopyFileReplacing(from.ToFileSystemPath(), to.ToFileSystemPath(), error)) {
            written = false;
            continue;
        }
        point(from, to);
    }
    return written;
}

// While a batch loads, the loader's own notices (a corrupt file, an old
// format) are not shown: the batch tells each failure its own way. Questions
// still reach whoever answers them.
class BatchNoticeSilence {
public:
    // The current handler is saved before the new one is set, so silences may be nested as long as
    // they end in reverse order.
    BatchNoticeSilence() : previous_(OV::GP::messageBoxHandler())
    {
        OV::GP::setMessageBoxHandler([this](std::string_view text, int32_t buttons, int32_t defaultButton,
                                            int32_t icon, const char* caption) {
            // A box with just an OK button asks nothing, so it is answered at once. Any other goes
            // to the earlier handler or, if none was set, to the built-in box.
            if (buttons == OV::GP::kButtonsOK) return int32_t(OV::GP::kButtonOK);
            return previous_ ? previous_(text, buttons, defaultButton, icon, caption)
                             : OV::GP::showBuiltInMessageBox(text, buttons, defaultButton, icon, caption);
        });
    }
    ~BatchNoticeSilence() { OV::GP::setMessageBoxHandler(previous_); }
    // The installed handler holds this object's address, so a copy would restore the handler a
    // second time and at the wrong moment.
    BatchNoticeSilence(const BatchNoticeSilence&) = delete;
    BatchNoticeSilence& operator=(const BatchNoticeSilence&) = delete;

private:
    OV::GP::MessageBoxHandler previous_;
};

int32_t BatchLoad(BEngine& engine, const BPath& file)
{
    // Emptied first, so that a failed load cannot leave the programs of the previous file to be
    // taken for this one's.
    FaceOf(engine).EraseMulti();
    // Lives until the load has returned, so questions asked by the batch itself are not affected.
    BatchNoticeSilence silence;
    return LoadPatch(&engine, -1, -1, file, true, false, false, true, false, nullptr);
}

// A patch-only save of the rack as the user had it, loaded back when the
// batch is over. Nothing to keep for an empty rack.
class RackAside {
public:
    explicit RackAside(BEngine& engine) : engine_(engine)
    {
        // One used slot is enough to make the save necessary.
        bool used = false;
        const BBank* rack = FaceOf(engine).GetRack();
        for (int32_t s = 0; s < BBank::kSlotCount && !used; ++s) used = rack->GetSlot(s)->IsInUse();
        // Leaves the folder empty and both flags false: the destructor then does nothing and
        // Failed reports no problem.
        if (!used) return;
        std::random_device rd;
        // Two random numbers in the name keep batches running at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() / ("tessaro-batch-" + std::to_string(rd()) + std::to_string(rd()));
        std::error_code ec;
        fs::create_directories(folder_, ec);
        PatchSaverSettings settings;
        settings.engine = &engine;
        settings.containerIndex = -1;
        settings.sampleMode = 0;
        // The patch is saved far from its samples, in a temporary folder, so it names them by
        // absolute path.
        settings.absoluteSamplePaths = true;
        settings.target = BPath::FromFileSystemPath(folder_ / "aside.qzm");
        // If the folder could not be made the save is not tried, and either failure ends in
        // Failed.
        saved_ = !ec && SavePatch(settings) == PatchSaver::kSaved;
        failed_ = !saved_;
        // Kept apart from the patch because the reload comes from a file called "aside"; the
        // destructor sets this name again.
        name_ = FaceOf(engine).GetMultiName();
    }
    ~RackAside()
    {
        // Runs on every way out of the batch. When the save failed the rack is left alone, since
        // erasing it would lose what the user had loaded.
        if (saved_) {
            FaceOf(engine_).EraseMulti();
            LoadPatch(&engine_, -1, -1, BPath::FromFileSystemPath(folder_ / "aside.qzm"), true, false, false, false,
                      false, nullptr);
            FaceOf(engine_).SetMultiName(name_);
        }
        std::error_code ec;
        // Must follow the load, which reads the patch from this folder.
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    RackAside(const RackAside&) = delete;
    RackAside& operator=(const RackAside&) = delete;

    // The rack held something that could not be put aside.
    bool Failed() const { return failed_; }

private:
    BEngine& engine_;
    fs::path folder_;
    std::string name_;
    bool saved_ = false;
    bool failed_ = false;
};

constexpr const char* kAsideFailed = "The loaded multi could not be kept aside, so the batch was not started.";

// A compressed copy is a qcw file; an uncompressed one keeps its format, a qcw becomes a wav.
BPath BatchSampleTarget(const BPath& planned, bool compress)
{
    // With compression "Kick.wav" becomes "Kick.qcw"; without it "Kick.qcw" becomes "Kick.wav" and
    // "Kick.aif" stays as it is.
    BPath target = planned;
    if (compress)
        target.ReplaceExtension("qcw");
    else if (target.GetExtensionUpper() == "QCW")
        target.ReplaceExtension("wav");
    return target;
}

bool BatchCreateFolderOf(const BPath& file)
{
    std::error_code ec;
    const fs::path folder = file.ToFileSystemPath().parent_path();
    fs::create_directories(folder, ec);
    // The folder's existence decides and not the error code, so a folder that was already there
    // counts as success.
    return fs::is_directory(folder);
}

} // namespace

std::string BatchLogFileName(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    // Padding with zeros gives each field a fixed width, so the names sort by time.
    return fmt::format("log_{:04d}-{:02d}-{:02d}--{:02d}-{:02d}-{:02d}.txt", year, month, day, hour, minute, second);
}

// Handles the files one by one and carries on after a failure, which is logged and makes the
// result kCollectErrors. Only a user abort during a save ends the loop early. Monoliths are saved
// as one file and take a short path; other patches have their samples, wallpapers and impulse
// responses placed by three collectors.
int32_t BatchCompressConsolidate(BEngine& engine, const BPath& source, const BPath& destination, bool compress,
                                 bool mirrorFolders, std::FILE* log)
{
    BatchLog(log, "\nlog file for batch compress/consolidate");
    BatchLog(log, fmt::format("\nsource folder is : {}", source.ToString()));
    BatchLog(log, fmt::format("\ndestination folder is : {}\n", destination.ToString()));
    BatchLog(log, fmt::format("\nmode : {}\n", mirrorFolders ? "mirror folders" : "collect samples"));
    BatchLog(log, fmt::format("\nfile type : {}\n", compress ? "compressed" : "uncompressed"));

    const std::vector<BPath> files = BatchCollect::CollectPatchFiles(source);
    // Returns before the rack is put aside, so a folder without patches leaves the engine
    // untouched.
    if (files.empty()) {
        BatchLog(log, "\nfound no files to process\n");
        return kCollectOk;
    }
    // Must come before the first load, which erases the rack. Its destructor brings the rack back
    // after the last statement of this function.
    RackAside aside(engine);
    if (aside.Failed()) {
        BatchAsk(kAsideFailed, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return kCollectErrors;
    }
    using Collector = BatchCollect::BatchCollector;
    // Both collector classes are used through the base type, so the loop below does not depend on
    // the folder mode.
    const auto make = [&](int32_t kind) -> std::unique_ptr<Collector> {
        if (mirrorFolders)
            return std::make_unique<BatchCollect::BatchCollectorKeepStructure>(source, destination, kind, log);
        return std::make_unique<Collector>(source, destination, kind, log);
    };
    std::unique_ptr<Collector> samples = make(BatchCollect::kSamples);
    std::unique_ptr<Collector> wallpapers = make(BatchCollect::kWallpapers);
    std::unique_ptr<Collector> rooms = make(BatchCollect::kImpulseResponses);
    // Both place into one folder: names must not meet there.
    rooms->ShareNamesWith(wallpapers.get());
    wallpapers->ShareNamesWith(rooms.get());

    // Never set back to kCollectOk, so one failed file marks the whole batch.
    int32_t result = kCollectOk;
    int32_t choice = 0;
    for (const BPath& file : files) {
        const std::string shown = file.ToString();
        if (BatchIsMonolith(file)) {
            if (BatchLoad(engine, file) != kLoadOk) {
                BatchLog(log, fmt::format("\nskipping {} because it has failed to load", shown));
                result = kCollectErrors;
                continue;
            }
            // A monolith stays one, always under "Instruments".
            const BPath target = samples->MakeCollectedPatchPath(file);
            if (!BatchCreateFolderOf(target)) {
                BatchLog(log, fmt::format("\nerror could not create directory for file:  {} ", target.ToString()));
                BatchLog(log, fmt::format("\nskipping {} because of storage i/o error", shown));
                result = kCollectErrors;
                continue;
            }
            const int32_t program = BatchProgramChoice(file, 0);
            PatchSaverSettings settings;
            settings.engine = &engine;
            // An instrument saves container 0 with program 0, a bank container 0 with program -1,
            // and a multi uses -1 for both.
            settings.containerIndex = program < 0 ? -1 : 0;
            settings.programIndex = file.GetExtensionUpper() == "QZI" ? 0 : -1;
            settings.sampleMode = 2;
            settings.compressSamples = compress;
            settings.target = target;
            if (SavePatch(settings) != PatchSaver::kSaved) {
                BatchLog(log, fmt::format("\nskipping {} because of storage i/o error", shown));
                result = kCollectErrors;
                continue;
            }
            BatchLog(log, fmt::format("\n\nprocessing monolith {}:\nnew path is {}\ndone.\n", shown, target.ToString()));
            continue;
        }
        if (BatchLoad(engine, file) != kLoadOk) {
            BatchLog(log, fmt::format("\nskipping {} because it has failed to load", shown));
            result = kCollectErrors;
            continue;
        }
        const std::string extension = file.GetExtensionUpper();
        if (extension == "QZI" || extension == "QZB") {
            // Without this test a patch that loaded into nothing would be saved as an empty one.
            if (!BatchFirstSlotHoldsProgram(engine)) {
                BatchLog(log, fmt::format("\nskipping {} because it has not loaded properly", shown));
                result = kCollectErrors;
                continue;
            }
            choice = 0;
        } else if (extension == "QZM") {
            choice = -1;
        } else {
            BatchLog(log, fmt::format("\nskipping {} because of an unknown error", shown));
            result = kCollectErrors;
            continue;
        }
        const BPath target = samples->PlanPatchPath(file);
        if (!BatchCreateFolderOf(target)) {
            BatchLog(log, fmt::format("\nerror could not create directory for file:  {} ", target.ToString()));
            BatchLog(log, fmt::format("\nskipping {} because of storage i/o error", shown));
            result = kCollectErrors;
            continue;
        }
        // For each kind, the files are gathered, then given places, then the folders for those
        // places are made; each step builds on the one before.
        samples->GatherFiles(BatchSamplePaths(engine, choice));
        samples->PlanDestinations();
        wallpapers->GatherFiles(BatchWallpaperPaths(engine, choice));
        wallpapers->PlanDestinations();
        rooms->GatherFiles(BatchImpulsePaths(engine, choice));
        rooms->PlanDestinations();
        if (!samples->CreateDestinationFolders() || !wallpapers->CreateDestinationFolders() ||
            !rooms->CreateDestinationFolders()) {
            BatchLog(log, fmt::format("\nskipping {} because of storage i/o error", shown));
            result = kCollectErrors;
            continue;
        }
        // Samples are written by the saver through its map; wallpapers and
        // impulse responses are copied here.
        const bool wallpapersWritten = BatchRewriteFiles(*wallpapers, [&](const BPath& from, const BPath& to) {
            for (BProgram* program : BatchPrograms(engine, choice))
                if (program->wallpaperFile.IsEqual(from, false)) program->wallpaperFile = to;
        });
        // The patch is still saved after a failed copy, with the old path for that file; only the
        // result tells of it.
        if (!wallpapersWritten) {
            BatchLog(log, fmt::format("\nerror in rewriting wallpapers(s) for:  {} ", target.ToString()));
            result = kCollectErrors;
        }
        const bool roomsWritten = BatchRewriteFiles(*rooms, [&](const BPath& from, const BPath& to) {
            // Works with indexes instead of programs because ReplaceImpulsePath takes an index.
            // For a multi, one more call with kProgramIndexCount covers the output section, whose
            // paths were gathered too.
            for (const int32_t program : BatchProgramIndexes(engine, choice))
                FaceOf(engine).ReplaceImpulsePath(program, from, to);
            if (choice < 0) FaceOf(engine).ReplaceImpulsePath(BBank::kProgramIndexCount, from, to);
        });
        if (!roomsWritten) {
            BatchLog(log, fmt::format("\nerror in rewriting ir sample(s) for:  {} ", target.ToString()));
            result = kCollectErrors;
        }
        // Built in the order of the sources, since the saver receives both lists and pairs them by
        // position. Only the extension may differ from the planned path.
        std::vector<BPath> sampleTargets;
        for (const BPath& planned : samples->GetDestinations())
            sampleTargets.push_back(BatchSampleTarget(planned, compress));
        const int32_t saved = SaveProgramWithSampleMap(engine, samples->GetSources(), sampleTargets,
                                                       choice < 0 ? -1 : 0, target, compress);
        // The saver's code for a user abort. It replaces an earlier kCollectErrors and leaves the
        // remaining files unprocessed, while other failures move on to the next file.
        if (saved == -2) {
            BatchLog(log, fmt::format("\ncould not save {} : user abort", target.ToString()));
            BatchLog(log, "\nexiting because of user abort");
            result = kCollectAborted;
            break;
        }
        if (saved != 0) {
            BatchLog(log, fmt::format("\ncould not save {}", target.ToString()));
            BatchLog(log, fmt::format("\nskipping {} because of storage i/o error", shown));
            result = kCollectErrors;
        }
    }
    // Clears the last patch of the batch before the destructor of aside loads the user's rack.
    FaceOf(engine).EraseMulti();
    return result;
}

// Works in two passes: the first loads the patches to look for missing samples, the second saves
// each one over itself. As the first writes to none of them, a missing sample stops the batch
// before any patch has changed.
int32_t BatchResavePatches(BEngine& engine, const BPath& folder, bool compress, std::vector<BPath> files,
                           bool skipCheck, std::vector<BPath>* missing)
{
    // The folder is searched only when no files were passed in; a given list is taken as it is.
    if (files.empty()) files = BatchCollect::CollectPatchFiles(folder);
    // Declared before aside and so destroyed after it, which keeps the services suspended while
    // the user's rack is loaded back.
    const DeveloperServicesSuspender suspended(engine);
    RackAside aside(engine);
    if (aside.Failed()) {
        BatchAsk(kAsideFailed, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return kResaveStopped;
    }
    if (!skipCheck) {
        std::vector<BPath> absent;
        for (const BPath& file : files) {
            if (BatchIsMonolith(file)) continue;
            // A file that does not read is told in the second pass.
            if (BatchLoad(engine, file) != kLoadOk) continue;
            // The whole rack is asked for every kind of file, as it holds nothing but the patch
            // just loaded. A sample used by several zones can be listed several times.
            for (const BPath& sample : BatchSamplePaths(engine, -1))
                if (!sample.Exists()) absent.push_back(sample);
        }
        FaceOf(engine).EraseMulti();
        if (!absent.empty()) {
            // A caller that passed no list learns of the missing samples through the return value
            // only.
            if (missing != nullptr) *missing = std::move(absent);
            return kResaveMissingSamples;
        }
    }
    int32_t choice = 0;
    for (const BPath& file : files) {
        if (BatchIsMonolith(file)) continue;
        const std::string name = file.GetFileName().ToString();
        choice = BatchProgramChoice(file, choice);
        bool loaded = BatchLoad(engine, file) == kLoadOk;
        // A load that reports success but leaves the first slot empty counts as failed, so the
        // file is not overwritten with nothing.
        if (loaded && choice >= 0 && !BatchFirstSlotHoldsProgram(engine)) loaded = false;
        // Stays empty while all goes well; a text means that this file failed and the user must
        // decide.
        std::string question;
        if (!loaded) {
            question = "Error encountered during batch process:\n\n" + name +
                       " could not be loaded\n\nDo you want to proceed? (cancel will stop batch)";
        } else {
            PatchSaverSettings settings;
            settings.engine = &engine;
            settings.containerIndex = choice < 0 ? -1 : 0;
            settings.programIndex = file.GetExtensionUpper() == "QZI" ? 0 : -1;
            // Mode 0 saves the patch alone, as for the rack put aside; mode 1 is used together
            // with compression.
            settings.sampleMode = compress ? 1 : 0;
            settings.compressSamples = compress;
            settings.target = file;
            if (SavePatch(settings) != PatchSaver::kSaved)
                question = "Error encountered during batch process:\n\n" + name +
                           " could not be saved\n\nDo you want to proceed? (cancel will stop batch)";
        }
        // OK goes on with the next file and any other answer stops. Patches saved before that keep
        // their new contents.
        if (!question.empty() && BatchAsk(question, OV::GP::kIconWarning, OV::GP::kButtonsOKCancel,
                                          OV::GP::kButtonOK) != OV::GP::kButtonOK) {
            FaceOf(engine).EraseMulti();
            return kResaveStopped;
        }
    }
    FaceOf(engine).EraseMulti();
    // Their times changed: the sound database reads the files in its folders again.
    for (const BPath& file : files)
        if (!BatchIsMonolith(file)) UpdateInDatabase(file, true);
    // Also returned when the user chose to go on past failed files.
    return kResaveDone;
}

// Wraps BatchCompressConsolidate for interactive use: it prepares the destination and the log,
// then tells the outcome in a message box. The result of the batch is passed on unchanged.
int32_t BatchCollectSamples(BEngine& engine, const BPath& source, const BPath& destination, bool compress,
                            bool mirrorFolders)
{
    const fs::path target = destination.ToFileSystemPath();
    std::error_code ec;
    if (!fs::is_directory(target)) fs::create_directories(target, ec);
    // Tested again because the creation may have failed; the folder's presence is what counts.
    if (!fs::is_directory(target)) {
        BatchAsk(fmt::format("The destination folder '{}' could not be created.", destination.ToString()),
                 OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return kCollectErrors;
    }
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0, so tm_mon 0 has to become month 1.
    const fs::path logPath = target / BatchLogFileName(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                       local.tm_hour, local.tm_min, local.tm_sec);
    // Opening the log also shows that the destination can be written to, before the rack is
    // touched.
    std::FILE* log = std::fopen(logPath.c_str(), "w");
    if (log == nullptr) {
        BatchAsk(fmt::format("Could not write to the destination folder '{}'.", destination.ToString()),
                 OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return kCollectErrors;
    }
    const int32_t result = BatchCompressConsolidate(engine, source, destination, compress, mirrorFolders, log);
    // Closed before the question, so that the log is completely on disk when the user opens it.
    std::fclose(log);
    // A source folder without patches also ends in "No errors were reported."; only the log says
    // that nothing was found.
    const char* head = result == kCollectErrors    ? "There were errors encountered while processing!"
                       : result == kCollectAborted ? "The process was aborted by user."
                                                   : "No errors were reported.";
    const std::string report = fmt::format("{}\na log file has been written to : {}\nDo you want to view this log?", head,
                                           logPath.string());
    if (BatchAsk(report, OV::GP::kIconQuestion, OV::GP::kButtonsYesNo, OV::GP::kButtonYes) == OV::GP::kButtonYes)
        OV::UIA::openWith(logPath.string());
    return result;
}

} // namespace BatchTools
