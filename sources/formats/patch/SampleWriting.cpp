// The sample writer and its users: the copies of a save's samples, impulse
// responses and wallpapers, and the move of volatile samples into their folder.

#include "formats/patch/SampleWriting.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineDialogs.h"
#include "engine/core/VUXProgressDialogFrontend.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSamplePool.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/core/BEngineLifecycle.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFilePathOps.h"
#include "formats/files/BMonolith.h"
#include "formats/files/ContentFolders.h"
#include "formats/patch/PatchSaver.h"
#include "formats/samples/SampleReencoding.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace sample_writing {

namespace fs = std::filesystem;

constexpr int32_t kActivityWritingSamples = 14;
constexpr int32_t kActivityCompressingSamples = 15;

// The file name a sample of stored type `type` gets in the target folder: its
// own, with the type's extension added unless the name reads as that type
// already. A compressed copy of another type takes the compressed extension
// in place of its own: "a.wav" and "a.aif" stay apart as "a.qcw", "a 1.qcw".
std::string TargetName(const BPath& samplePath, int32_t type, bool compress)
{
    std::string name = PatchSaver::LastName(samplePath);
    if (compress && type != BSample::kFileCompressed) {
        const std::string own = samplePath.GetExtension(false);
        if (!own.empty() && own.size() < name.size())
            name.resize(name.size() - own.size() - 1);
        return name + ".qcw";
    }
    const char* extension = type == BSample::kFileWav          ? "wav"
                            : type == BSample::kFileAiff       ? "aif"
                            : type == BSample::kFileCompressed ? "qcw"
                                                               : nullptr;
    if (extension != nullptr && BSample::GetFileKindFromExtension(samplePath.GetExtensionUpper()) != type)
        name += std::string(".") + extension;
    return name;
}

} // namespace sample_writing

// Names compare without case, as a monolith's do.
std::string FreeSampleName(const std::string& name, std::set<std::string>& taken)
{
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = stem.size() == name.size() ? std::string() : name.substr(stem.size());
    std::string candidate = name;
    for (int32_t n = 1; !taken.insert(BMonolith::FoldNameCase(candidate)).second; ++n)
        candidate = stem + " " + std::to_string(n) + extension;
    return candidate;
}

namespace sample_writing {

BPath InFolder(const BPath& folder, const std::string& subfolder, const std::string& name)
{
    fs::path base;
    folder.ToFileSystemPath(base);
    if (!subfolder.empty())
        base /= subfolder;
    return BPath::FromFileSystemPath(base / name);
}

bool EnsureFolderOf(const BPath& file)
{
    fs::path path;
    if (!file.ToFileSystemPath(path))
        return false;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return fs::is_directory(path.parent_path(), ec);
}

void ReportSample(VUXProgressDialogFrontend& progress, bool compress, int32_t i, int32_t n)
{
    char text[96];
    std::snprintf(text, sizeof text, compress ? "compressing & writing sample %d / %d" : "writing sample %d / %d", i + 1,
                  n);
    const double values[VUXProgressDialogFrontend::kRows] = {n > 0 ? double(i) / double(n) : 0.0, -1.0, -1.0, -1.0};
    const char* const texts[VUXProgressDialogFrontend::kRows] = {text, nullptr, nullptr, nullptr};
    progress.SetProgress(values, texts, -1);
}

bool CopyOrEncode(const BSample& sample, const BPath& source, const BPath& target, bool monolith, bool compress,
                  bool useSampleMap)
{
    // A mapped target that is there already (a packed library's sample
    // inside its monolith, no folder on disk) is kept as it is.
    if (useSampleMap && target.Exists() && !NeedsSampleReencoding(source, monolith, compress))
        return true;
    if (!EnsureFolderOf(target))
        return false;
    if (NeedsSampleReencoding(source, monolith, compress))
        return WriteSampleFile(sample, target, compress, useSampleMap);
    return CopyFileFrom(target, source);
}

} // namespace sample_writing

bool MoveZoneToFile(BZone& zone, const BPath& target, bool fileTime)
{
    BSamplePoolItem* old = zone.GetSample();
    BSampleRequest request;
    request.SetDefaults();
    const int32_t rootKey = old != nullptr ? old->info.rootKey : 60;
    if (old != nullptr) {
        request.streaming = old->streaming;
        request.preloadSize = old->preloadSize;
    }
    if (!BSamplePool::Get().AcquireSample(&zone, target, &request, zone.purged != 0, nullptr, nullptr))
        return false;
    BSamplePoolItem* fresh = zone.GetSample();
    // The compressed format carries no root key: the sample's own goes on.
    if (fresh != nullptr && fresh->sampleType == BSample::kFileCompressed)
        fresh->info.rootKey = rootKey;
    if (fileTime && fresh != nullptr) {
        int64_t nanoseconds = 0;
        if (target.GetFileTime(nanoseconds, 2) && nanoseconds != INT64_MIN) {
            static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
            fresh->modificationTime = epoch + boost::posix_time::microseconds(nanoseconds / 1000);
        }
    }
    return true;
}

int32_t WriteSampleFiles(const BPath& folder, bool monolith, BSampleWriteList& samples,
                         std::vector<BSampleWriteList::IrReference*>& irRefs, std::vector<BProgram*>& wallpapers,
                         VUXProgressDialogFrontend* progress, bool compress, bool useSampleMap)
{
    using namespace sample_writing;
    if (progress != nullptr)
        SetProgressActivity(progress, compress || useSampleMap ? kActivityCompressingSamples : kActivityWritingSamples);
    const int32_t n = static_cast<int32_t>(samples.Entries().size());
    int32_t i = 0;
    bool missing = false;
    std::set<std::string> taken;
    for (BSampleWriteList::Entry& entry : samples.Entries()) {
        BZone* first = entry.zones.empty() ? nullptr : entry.zones.front();
        BSamplePoolItem* sample = first != nullptr ? first->GetSample() : nullptr;
        if (sample == nullptr || !entry.samplePath.Exists()) {
            missing = true;
            continue;
        }
        if (progress != nullptr)
            ReportSample(*progress, compress, i, n);

        BPath target;
        if (useSampleMap && !entry.mappedTarget.IsEmpty())
            target = entry.mappedTarget;
        else
            target = InFolder(folder, std::string(),
                              FreeSampleName(TargetName(entry.samplePath, sample->sampleType, compress), taken));

        if (target == entry.samplePath) {
            bool wasVolatile = false;
            for (BZone* zone : entry.zones) {
                if (BSamplePoolItem* s = zone->GetSample(); s != nullptr && s->isVolatile != 0) {
                    s->isVolatile = 0;
                    wasVolatile = true;
                }
            }
            if (wasVolatile)
                target.ForgetInAutoList();
        } else {
            if (!CopyOrEncode(*sample, entry.samplePath, target, monolith, compress, useSampleMap))
                return 1;
            for (BZone* zone : entry.zones) {
                if (zone->GetSample() == nullptr)
                    continue;
                if (!MoveZoneToFile(*zone, target, !monolith)) {
                    // The zone keeps the sample it had: the pool replaces only on success.
                    return 1;
                }
            }
        }
        entry.resultPath = target;

        if (progress != nullptr) {
            progress->AddPathLine(target);
            if (progress->TakeCancelRequest(0))
                return missing ? 1 : 2;
        }
        ++i;
    }
    if (missing)
        return 1;

    std::set<std::string> irNames;
    for (BSampleWriteList::IrReference* ref : irRefs) {
        const BPath target = useSampleMap ? ref->target
                                          : InFolder(folder, "IR Samples",
                                                     FreeSampleName(PatchSaver::LastName(ref->source), irNames));
        if (NeedsSampleReencoding(ref->source, monolith, compress)) {
            BSample temp(ref->source, BSample::GetFileKindFromExtension(ref->source.GetExtensionUpper()));
            if (!EnsureFolderOf(target) || !WriteSampleFile(temp, target, compress, useSampleMap))
                return 1;
        } else if (!EnsureFolderOf(target) || !CopyFileFrom(target, ref->source)) {
            return 1;
        }
        ref->target = target;
        if (progress != nullptr && progress->TakeCancelRequest(0))
            return 2;
    }
    if (useSampleMap)
        return 0;

    std::set<std::string> wallpaperNames;
    for (BProgram* program : wallpapers) {
        const BPath target =
            InFolder(folder, "Wallpaper", FreeSampleName(PatchSaver::LastName(program->wallpaperFile), wallpaperNames));
        if (!EnsureFolderOf(target) || !CopyFileFrom(target, program->wallpaperFile))
            return 1;
        program->wallpaperFile = target;
        if (progress != nullptr) {
            progress->AddPathLine(target);
            if (progress->TakeCancelRequest(0))
                return 2;
        }
    }
    return 0;
}

int32_t RunWriteSamplesJob(BEngineDialogs* dialogs, const BPath& folder, bool monolith, BSampleWriteList& samples,
                           std::vector<BSampleWriteList::IrReference*>& irRefs, std::vector<BProgram*>& wallpapers,
                           VUXProgressDialogFrontend* progress, bool compress, bool useSampleMap, bool direct)
{
    int32_t result = 1;
    auto job = [&] {
        result = WriteSampleFiles(folder, monolith, samples, irRefs, wallpapers, progress, compress, useSampleMap);
    };
    if (dialogs != nullptr && !direct)
        dialogs->RunWithProgress(job, "Progress");
    else
        job();
    return result;
}

bool SaveVolatileSamples(BEngineOperations& engine)
{
    BSampleWriteList list;
    BBank* rack = engine.GetRack();
    for (int32_t s = 0; rack != nullptr && s < BBank::kSlotCount; ++s) {
        BProgramContainer* slot = rack->GetSlot(s);
        for (int32_t e = 0; slot != nullptr && e < BProgramContainer::kProgramCount; ++e) {
            BProgram* program = slot->GetProgram(e);
            if (program == nullptr)
                continue;
            for (BZone* zone : program->GetZones())
                if (zone != nullptr && zone->GetSample() != nullptr && zone->GetSample()->isVolatile != 0)
                    list.AddZone(zone, zone->GetSample()->path);
        }
    }
    if (list.IsEmpty())
        return false;
    const BAppSettings& settings = BAppSettings::Get();
    if (!settings.saveVolatileSamples)
        return true;
    BPath folder;
    if (settings.volatileSamplesPath.empty() || settings.volatileSamplesPath == "@" ||
        !folder.SetFromPersistentText(settings.volatileSamplesPath.c_str()) || folder.IsEmpty())
        folder = GetEditedSamplesFolder();
    folder.MakeFolder();
    std::vector<BSampleWriteList::IrReference*> noIrs;
    std::vector<BProgram*> noWallpapers;
    return WriteSampleFiles(folder, false, list, noIrs, noWallpapers, nullptr, false, false) != 0;
}
