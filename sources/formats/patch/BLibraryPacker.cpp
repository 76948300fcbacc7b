/*
 * Builds a library in two stages: everything is written into a staging folder first, then moved
 * into the destination. A run reads the instruments to learn which samples they play, packs
 * resources and samples, and saves each instrument and its snapshots against the packed samples.
 * The steps share the failure list and the map from source sample to packed place, which must be
 * filled before instruments are saved. Problems are mostly collected rather than ending a step at
 * once, and Pack turns them into one final status.
 */
#include "formats/patch/BLibraryPacker.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/ResourceContainer.h"
#include "formats/files/SampleMonoliths.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/SnapshotFiles.h"
#include "engine/patch/BSnapshotMetaData.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

namespace packaging {

namespace {

// Program index each instrument is loaded into, saved from and has its snapshots applied to; every
// load reuses it.
constexpr int32_t kWorkspace = 0;

// The lists given to CollectFiles must be upper case, since this result is compared with them
// exactly.
std::string UpperExtension(const std::filesystem::path& file)
{
    return BPath::FromFileSystemPath(file).GetExtensionUpper();
}

bool IsHidden(const std::filesystem::path& path) { return path.filename().string().starts_with('.'); }

// Files below `folder` with one of the upper-case extensions, depth first in
// listing order; hidden files and folders are passed over.
std::vector<std::filesystem::path> CollectFiles(const std::filesystem::path& folder,
                                                std::initializer_list<const char*> extensions)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error code form does not throw: a folder that is missing or cannot be opened simply ends
    // the loop, so a library without "Snapshots" gives an empty list.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (path.empty() || IsHidden(path))
            continue;
        if (it->is_directory(error)) {
            // The files of a subfolder are inserted where the subfolder stood in the listing,
            // which gives the depth-first order.
            const std::vector<std::filesystem::path> inner = CollectFiles(path, extensions);
            files.insert(files.end(), inner.begin(), inner.end());
        } else if (std::find(extensions.begin(), extensions.end(), UpperExtension(path)) != extensions.end()) {
            files.push_back(path);
        }
    }
    return files;
}

// Gives an empty path both for an empty input and for one that has no file system form. Callers
// treat the empty path as "none".
std::filesystem::path Plain(const BPath& path)
{
    std::filesystem::path plain;
    return path.IsEmpty() || !path.ToFileSystemPath(plain) ? std::filesystem::path() : plain;
}

} // namespace

BLibraryPacker::BLibraryPacker(BEngine& engine) : engine_(engine), sampleMonolithLimit_(kSampleMonolithLimit) {}

void BLibraryPacker::SetDestinationFolder(const BPath& folder)
{
    destination_ = folder.Exists() ? Plain(folder) : std::filesystem::path();
}

void BLibraryPacker::SetSourceFolder(const BPath& folder)
{
    source_ = folder.Exists() ? Plain(folder) : std::filesystem::path();
}

void BLibraryPacker::ReportStatus(int32_t code, std::string text)
{
    // Stored before the listener is called, so a listener that asks GetStatus sees the status it
    // is being told.
    status_ = PackagingStatus{code, std::move(text)};
    if (listener_)
        listener_(status_);
}

void BLibraryPacker::ReportProgress(double done, const std::string& step)
{
    if (progress_)
        progress_(done, step);
}

// Turns the request, which another thread may set, into run state that stays set until the next
// Pack. Once either reason is known the source folder is no longer probed, so the first one found
// decides the final text.
bool BLibraryPacker::Halted()
{
    if (cancelRequested_)
        cancelled_ = true;
    std::error_code error;
    if (!cancelled_ && !sourceGone_ && !std::filesystem::is_directory(source_, error))
        sourceGone_ = true;
    return cancelled_ || sourceGone_;
}

void BLibraryPacker::PackWithSettings(const LibraryCreationSettings& settings)
{
    SetLibraryName(settings.libraryName);
    SetMonolithName(settings.monolithName);
    BPath folder;
    folder.SetFromString(settings.sourceFolder);
    SetSourceFolder(folder);
    // The same BPath can be filled again because the source setter has already stored its own
    // converted copy.
    folder.SetFromString(settings.destinationFolder);
    SetDestinationFolder(folder);
    Pack();
}

// Runs check, staging, commit and report in that order on the calling thread. Each way out reports
// a final status, and the destination's own files are touched only by CommitStaging.
void BLibraryPacker::Pack()
{
    failures_.clear();
    sampleLocations_.clear();
    cancelled_ = false;
    sourceGone_ = false;
    ReportStatus(PackagingStatus::kStarted, "Packaging started");
    ReportProgress(0.0, "Checking the folders");
    // An empty text means that the folders are accepted; otherwise it is the reason shown to the
    // user.
    if (const std::string refused = CheckPackFolders(source_, destination_); !refused.empty()) {
        ReportStatus(PackagingStatus::kFailed, "checkCorrectness_init() failed. " + refused);
        return;
    }
    // The base name becomes file names in the destination: a plain name only.
    const std::string baseName = monolithName_.empty() ? libraryName_ : monolithName_;
    if (!BMonolithWriter::IsValidName(baseName)) {
        ReportStatus(PackagingStatus::kFailed,
                     baseName.empty() ? "The library needs a name or a monolith name."
                                      : fmt::format("\"{}\" cannot name the sample monoliths.", baseName));
        return;
    }
    // What an interrupted run left goes first.
    target_ = destination_ / kStagingFolder;
    std::error_code error;
    std::filesystem::remove_all(target_, error);
    // Once one call has failed the remaining folders are skipped, so the first error is still
    // there for the test below.
    for (const char* folder : {"Samples", "Instruments", "Snapshots"})
        if (!error)
            std::filesystem::create_directories(target_ / folder, error);
    if (error) {
        std::filesystem::remove_all(target_, error);
        ReportStatus(PackagingStatus::kFailed, "The destination's folders could not be made: " + error.message());
        return;
    }
    const std::string refusedSamples = PackIntoStaging(baseName);
    // The locations name this run's monoliths only: nothing keeps them after it.
    sampleLocations_.clear();
    // The workspace is emptied whatever the outcome, before any file is moved.
    FaceOf(engine_).EraseMulti();
    // Halted is asked once more here, as the last point where a cancel or a vanished source can
    // still keep the destination unchanged.
    if (refusedSamples.empty() && failures_.empty() && !Halted())
        CommitStaging(baseName);
    // After a commit only emptied folders are left here; after a failed or halted run this
    // discards all that was packed.
    std::filesystem::remove_all(target_, error);
    // The request is used up here, while cancelled_ keeps the outcome for the report below and the
    // next run starts without it.
    cancelRequested_ = false;
    // The order matters: a halted run may also have gathered failures, and the cancel or the lost
    // source is the cause worth telling. Failures are read only now because the commit can add
    // some as well.
    if (cancelled_)
        ReportStatus(PackagingStatus::kFailed, kCancelledText);
    else if (sourceGone_)
        ReportStatus(PackagingStatus::kFailed,
                     fmt::format("Packaging failed: the source library folder \"{}\" is gone.", source_.string()));
    else if (!refusedSamples.empty())
        ReportStatus(PackagingStatus::kFailed, refusedSamples);
    else if (!failures_.empty())
        ReportStatus(PackagingStatus::kFailed, fmt::format("Packaging failed: {} problem(s). {}", failures_.size(),
                                                           failures_.front()));
    else {
        ReportProgress(1.0, "Packed");
        ReportStatus(PackagingStatus::kSucceeded, "Packaging successful");
    }
}

// Everything of the run into the staging folder; the status text of a
// refused run, else empty (what failed is in the failures).
std::string BLibraryPacker::PackIntoStaging(const std::string& baseName)
{
    // Progress is shared out over the steps: reading takes 0 to 0.3, resources start at 0.3,
    // sample monoliths take 0.35 to 0.65, instruments 0.65 to 0.95, and the move is reported at
    // 0.97.
    const std::vector<std::filesystem::path> instruments = CollectFiles(source_ / "Instruments", {"QZI"});
    const std::vector<std::filesystem::path> sampleFiles = CollectFiles(source_ / "Samples", {"QCW", "WAV", "AIF"});
    std::vector<std::filesystem::path> referenced;
    // The samples are checked only when every instrument could be read, since otherwise the list
    // of referenced samples is incomplete. A halt returns an empty text because Pack words that
    // case itself.
    if (!CollectReferencedSamples(instruments, referenced) || !CheckSamples(sampleFiles, referenced))
        return Halted() ? std::string() : "checkCorrectness_prePack() failed.";
    if (Halted())
        return std::string();
    ReportProgress(0.3, "Packing the resources");
    // A failure here does not stop the samples from being packed, so one run can report the
    // problems of both.
    PackResources(baseName);
    if (!Halted())
        PackSamples(referenced, baseName);
    // Needs the complete map from PackSamples; after any failure an instrument could be saved with
    // samples that have no packed place.
    if (failures_.empty() && !Halted())
        ResaveInstruments(instruments);
    return std::string();
}

// Moves the staged files into the destination; this run's parts replace
// every earlier part of the name.
void BLibraryPacker::CommitStaging(const std::string& baseName)
{
    ReportProgress(0.97, "Moving the library into place");
    std::error_code error;
    // The whole tree is listed before anything moves, because renaming files during the walk would
    // change the folders being walked.
    std::vector<std::filesystem::path> staged;
    for (std::filesystem::recursive_directory_iterator it(target_, error), end; !error && it != end;
         it.increment(error))
        staged.push_back(it->path());
    if (error) {
        failures_.push_back("The packed library could not be listed: " + error.message());
        return;
    }
    // Comes after the listing has succeeded, so a listing error leaves the earlier library in
    // place.
    RemoveStaleSampleParts(destination_, baseName, 0);
    for (const std::filesystem::path& file : staged) {
        // The path below the staging folder is kept: "Samples/a" in staging becomes "Samples/a" in
        // the destination.
        const std::filesystem::path placed = destination_ / file.lexically_relative(target_);
        // The walk yields a folder before its contents, so the target folder exists by the time
        // its files are renamed into it. Renaming stays within the destination folder and replaces
        // a file of the same name.
        if (std::filesystem::is_directory(file, error))
            std::filesystem::create_directories(placed, error);
        else
            std::filesystem::rename(file, placed, error);
        if (error) {
            failures_.push_back(
                fmt::format("\"{}\" could not be moved into place: {}", placed.string(), error.message()));
            return;
        }
    }
}

// The samples the instruments play, each once, in path order: each
// instrument is loaded into the workspace and its zones asked.
bool BLibraryPacker::CollectReferencedSamples(const std::vector<std::filesystem::path>& instruments,
                                              std::vector<std::filesystem::path>& referenced)
{
    // A set drops samples shared by several zones or instruments and also gives the path order.
    std::set<std::filesystem::path> samples;
    for (size_t i = 0; i < instruments.size(); ++i) {
        if (Halted())
            return false;
        const std::filesystem::path& instrument = instruments[i];
        // The share counts finished instruments: while the third of four is read, i is 2 and the
        // progress is 0.3 * 2 / 4 = 0.15.
        ReportProgress(0.3 * double(i) / double(instruments.size()),
                       fmt::format("Reading instrument {} of {}", i + 1, instruments.size()));
        const int32_t loaded = LoadPatch(&engine_, kWorkspace, -1, BPath::FromFileSystemPath(instrument), true, false,
                                         false, true, false, nullptr);
        BProgram* program = FaceOf(engine_).GetProgram(kWorkspace);
        if (loaded != kLoadOk || program == nullptr) {
            // Goes on with the next instrument, so the list names each one that cannot be loaded.
            failures_.push_back(fmt::format("The instrument \"{}\" could not be loaded.", instrument.string()));
            continue;
        }
        for (BZone* zone : program->GetZones())
            if (zone != nullptr && zone->GetSample() != nullptr)
                samples.insert(Plain(zone->GetSample()->path));
    }
    // Plain gives the empty path for samples without a usable file path; it names no file to pack.
    samples.erase(std::filesystem::path());
    referenced.assign(samples.begin(), samples.end());
    // Pack cleared the list and this is the first step that adds to it, so an empty list means
    // that every instrument was read.
    return failures_.empty();
}

// Every sample an instrument plays lies below the source's "Samples", and no
// two sample files there share a name.
bool BLibraryPacker::CheckSamples(const std::vector<std::filesystem::path>& sampleFiles,
                                  const std::vector<std::filesystem::path>& referenced)
{
    // Grouped by name without extension, so "Kick.wav" and "Kick.aif" in different subfolders
    // count as two files named "Kick". Subfolders cannot tell samples apart later, because
    // PackSamples places each one in its monolith by file name alone.
    std::map<std::string, std::vector<std::filesystem::path>> byName;
    for (const std::filesystem::path& file : sampleFiles)
        byName[file.stem().string()].push_back(file);
    for (const auto& [name, files] : byName)
        if (files.size() > 1)
            failures_.push_back(fmt::format("{} sample files are named \"{}\".", files.size(), name));
    // Membership is an exact comparison of paths, and both sides are full paths rather than names.
    const std::set<std::filesystem::path> known(sampleFiles.begin(), sampleFiles.end());
    for (const std::filesystem::path& sample : referenced)
        if (known.count(sample) == 0)
            failures_.push_back(fmt::format("The sample \"{}\" does not lie in the library's Samples folder.",
                                            sample.string()));
    return failures_.empty();
}

void BLibraryPacker::PackResources(const std::string& baseName)
{
    std::error_code error;
    // The resources are optional: without the folder no container is made and nothing counts as
    // failed.
    if (!std::filesystem::is_directory(source_ / resources::kRootFolder, error))
        return;
    resources::PackReport report;
    const std::filesystem::path container = target_ / "Samples" / (baseName + "_RC.qzr");
    // A container that was written but whose report holds a problem still fails the run.
    if (!resources::PackResourceContainer(container, source_ / resources::kRootFolder, report) || report.HasProblem())
        failures_.push_back(report.Text());
}

void BLibraryPacker::PackSamples(const std::vector<std::filesystem::path>& referenced, const std::string& baseName)
{
    // Splits the samples into groups under the size limit; samples the plan refuses become
    // failures, while the planned parts are still written.
    const SamplePartPlan plan = PlanSampleParts(referenced, sampleMonolithLimit_);
    failures_.insert(failures_.end(), plan.failures.begin(), plan.failures.end());
    for (size_t n = 0; n < plan.parts.size(); ++n) {
        if (Halted())
            return;
        ReportProgress(0.35 + 0.3 * double(n) / double(plan.parts.size()),
                       fmt::format("Writing sample monolith {} of {}", n + 1, plan.parts.size()));
        // Parts are numbered from 0 in the file name, while the progress text counts from 1.
        const std::filesystem::path part = SampleMonolithPath(target_, baseName, int32_t(n));
        if (const std::string failed = WriteSampleMonolith(plan.parts[n], part); !failed.empty()) {
            failures_.push_back(failed);
            continue;
        }
        // Reached only for a part that was written, so the map never names a monolith that failed.
        for (const std::filesystem::path& sample : plan.parts[n]) {
            BPath inner;
            inner.AddElement("Samples", kPathFolder);
            inner.AddElement(sample.filename().string(), kPathFile);
            BPath packed;
            // The key is the text form of the source path. The part still lies in staging, as do
            // the instruments saved later, so their positions relative to each other survive the
            // move.
            if (packed.MakeMonolithPath(BPath::FromFileSystemPath(part), inner))
                sampleLocations_.emplace(BPath::FromFileSystemPath(sample).ToString(), packed);
        }
    }
}

// Each snapshot below the source's "Snapshots" with the file name of the
// instrument it belongs to; snapshots of no instrument are left out.
std::vector<std::pair<std::filesystem::path, std::string>> BLibraryPacker::CollectSnapshots()
{
    std::vector<std::pair<std::filesystem::path, std::string>> snapshots;
    for (const std::filesystem::path& snapshot : CollectFiles(source_ / "Snapshots", {"QZSN"})) {
        BSnapshotMetaData record;
        std::filesystem::path instrument;
        // A snapshot is kept only if its record can be read and names an instrument file. Only the
        // file name is kept, so the folder recorded in the snapshot plays no part in the match.
        if (ReadSnapshotMetaData(FaceOf(engine_), BPath::FromFileSystemPath(snapshot), record) &&
            record.instrumentPath.ToFileSystemPath(instrument) && !instrument.filename().empty())
            snapshots.emplace_back(snapshot, instrument.filename().string());
    }
    return snapshots;
}

void BLibraryPacker::ResaveInstruments(const std::vector<std::filesystem::path>& instruments)
{
    const std::vector<std::pair<std::filesystem::path, std::string>> snapshots = CollectSnapshots();
    for (size_t i = 0; i < instruments.size(); ++i) {
        if (Halted())
            return;
        const std::filesystem::path& instrument = instruments[i];
        ReportProgress(0.65 + 0.3 * double(i) / double(instruments.size()),
                       fmt::format("Saving instrument {} of {}", i + 1, instruments.size()));
        // Loaded a second time, because the first pass left only the last instrument in the
        // workspace.
        const int32_t loaded = LoadPatch(&engine_, kWorkspace, -1, BPath::FromFileSystemPath(instrument), true, false,
                                         false, true, false, nullptr);
        if (loaded != kLoadOk || FaceOf(engine_).GetProgram(kWorkspace) == nullptr) {
            failures_.push_back(fmt::format("The instrument \"{}\" could not be loaded.", instrument.string()));
            continue;
        }
        // Keeps the place below the source: "Instruments/Bass/A.qzi" is saved under the same
        // relative path in staging.
        const std::filesystem::path target = target_ / instrument.lexically_relative(source_);
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        PatchSaverSettings settings;
        settings.engine = &engine_;
        settings.containerIndex = 0;
        settings.programIndex = kWorkspace;
        settings.target = BPath::FromFileSystemPath(target);
        settings.sampleMode = 1;
        settings.useSampleMap = true;
        // The saver gets a pointer to the member map, which therefore must stay filled until the
        // last instrument is saved; Pack clears it afterwards.
        settings.sampleMap = &sampleLocations_;
        std::string failed;
        if (SavePatch(settings, &failed) != PatchSaver::kSaved) {
            failures_.push_back(fmt::format("The instrument \"{}\" could not be saved: {}", target.string(), failed));
            // The snapshots of an instrument that was not saved are skipped with it.
            continue;
        }
        // Its snapshots, saved over the instrument as it is now (packed).
        for (const auto& [snapshot, owner] : snapshots) {
            if (owner != instrument.filename().string())
                continue;
            const std::filesystem::path packed = target_ / snapshot.lexically_relative(source_);
            std::filesystem::create_directories(packed.parent_path(), error);
            // The instrument must already be saved, as loading a snapshot acts on the program in
            // the workspace. A snapshot that fails to load is not saved, and the next one is still
            // tried.
            if (LoadSnapshot(FaceOf(engine_), BPath::FromFileSystemPath(snapshot), kWorkspace) != 0 ||
                SaveSnapshot(FaceOf(engine_), BPath::FromFileSystemPath(packed), kWorkspace) != 0)
                failures_.push_back(fmt::format("The snapshot \"{}\" could not be packed.", snapshot.string()));
        }
    }
}

} // namespace packaging
