/*
 * Splits a library's samples into parts by size, writes a part as a numbered sample monolith and
 * clears numbered files left from a longer run. The parts come from PlanSampleParts, a part number
 * becomes a file path in SampleMonolithPath, and WriteSampleMonolith takes one part's samples with
 * such a path. RemoveStaleSampleParts reads the number back out of the same name pattern, so the
 * two must change together. CheckPackFolders compares the folders and writes nothing. The
 * functions share no state, and problems come back as text.
 */
#include "formats/files/SampleMonoliths.h"

#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/BPath.h"
#include "formats/files/MonolithIndex.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <system_error>

namespace packaging {

namespace {

// The file layer's one rule for extensions (after the last point, upper case).
std::string UpperExtension(const std::filesystem::path& file)
{
    return BPath::FromFileSystemPath(file).GetExtensionUpper();
}

// True when `inner` is `outer` or lies below it (both made absolute and normal).
bool IsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    // Compares whole path elements, not characters, so "/lib2" does not count as lying in "/lib".
    // When `inner` is the shorter path the walk stops before the end of `outer` and the answer is
    // false; equal paths give true.
    const auto [end, unused] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    (void)unused;
    return end == outer.end();
}

// Resolves links in the part of the path that exists, so two spellings of one folder compare
// equal. If that fails, a purely textual form is used. A trailing separator is dropped because it
// leaves an empty last element, which IsWithin would take for a further level; a root path keeps
// its form.
std::filesystem::path Normal(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::path normal = std::filesystem::weakly_canonical(folder, error);
    if (error)
        normal = std::filesystem::absolute(folder, error).lexically_normal();
    // "a/b/" and "a/b" name one folder.
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

} // namespace

SamplePartPlan PlanSampleParts(const std::vector<std::filesystem::path>& samples, uint64_t limitBytes)
{
    SamplePartPlan plan;
    plan.parts.emplace_back();
    uint64_t total = 0;
    for (const std::filesystem::path& sample : samples) {
        std::error_code error;
        const uint64_t size = std::filesystem::file_size(sample, error);
        if (error) {
            plan.failures.push_back(fmt::format("The sample \"{}\" could not be read: {}", sample.string(),
                                                error.message()));
            // A sample left out adds nothing to the running total, so it does not bring the next
            // part closer.
            continue;
        }
        total += size;
        // A part may reach the limit exactly. With a limit of 100 and sizes 60, 30 and 20 the
        // total runs 60, 90, 110; the third sample opens part 1 and the total restarts at its own
        // 20, not at 0.
        if (total > limitBytes) {
            plan.parts.emplace_back();
            total = size;
        }
        plan.parts.back().push_back(sample);
    }
    return plan;
}

std::filesystem::path SampleMonolithPath(const std::filesystem::path& destination, const std::string& baseName,
                                         int32_t part)
{
    return destination / "Samples" / fmt::format("{}_{}.qzx", baseName, part);
}

std::string WriteSampleMonolith(const std::vector<std::filesystem::path>& samples,
                                const std::filesystem::path& target)
{
    std::error_code error;
    if (samples.empty()) {
        // Removing a file that is not there sets no error, so an empty part without an old file
        // counts as success.
        std::filesystem::remove(target, error);
        return error ? fmt::format("The old sample monolith \"{}\" could not be removed.", target.string())
                     : std::string();
    }
    BMonolithWriter writer;
    BMonolithFolder* folder = writer.Root().AddFolder("Samples");
    for (const std::filesystem::path& sample : samples) {
        // Entries carry the file name without its folder, so equally named samples from different
        // folders compete for one entry. A refusal returns before Write is called, with the target
        // still untouched.
        BMonolithItem* item = folder->AddItem(BMonolith::kKindSample, sample.filename().string(), sample);
        if (item == nullptr)
            return fmt::format("The sample \"{}\" cannot be packed: its name is taken or not usable.",
                               sample.string());
        SetSampleTypeFromExtension(*item, UpperExtension(sample));
    }
    switch (writer.Write(target, nullptr, 0)) {
    case BMonolithWriter::kOk:
        // The index cache is refreshed after a successful write, since the file at this path now
        // has new content.
        RefreshMonolithIndexCache(BPath::FromFileSystemPath(target));
        return std::string();
    case BMonolithWriter::kSourceFailed:
        return fmt::format("A sample of \"{}\" could not be read whole; the monolith was not written.",
                           target.string());
    case BMonolithWriter::kTooLarge:
        return fmt::format("The sample monolith \"{}\" would pass the format's size limit.", target.string());
    default:
        return fmt::format("The sample monolith \"{}\" could not be written.", target.string());
    }
}

int32_t RemoveStaleSampleParts(const std::filesystem::path& destination, const std::string& baseName,
                               int32_t firstStale)
{
    int32_t removed = 0;
    const std::string prefix = baseName + "_";
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    // A missing "Samples" folder sets the error at once, the loop does not run and the answer is
    // 0.
    for (std::filesystem::directory_iterator it(destination / "Samples", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || UpperExtension(it->path()) != "QZX")
            continue;
        // The prefix ends in an underscore and the extension is QZX, so the prefix lies wholly
        // within the stem and this cut cannot start past its end.
        const std::string number = it->path().stem().string().substr(prefix.size());
        int32_t part = -1;
        const auto [last, failed] = std::from_chars(number.data(), number.data() + number.size(), part);
        // The whole rest of the stem has to be a number that fits: "Base_12.qzx" gives 12, while
        // "Base_12b.qzx" and "Base_.qzx" are left alone.
        if (failed == std::errc() && last == number.data() + number.size() && !number.empty() && part >= firstStale)
            stale.push_back(it->path());
    }
    // Files are removed after the scan has ended, because it is unspecified whether a running
    // directory iteration notices changes to the folder.
    for (const std::filesystem::path& file : stale)
        if (std::filesystem::remove(file, error))
            ++removed;
    return removed;
}

std::string CheckPackFolders(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    std::error_code error;
    if (source.empty() || !std::filesystem::is_directory(source, error))
        return "The source library folder does not exist.";
    if (destination.empty() || !std::filesystem::is_directory(destination, error))
        return "The destination folder does not exist.";
    const std::filesystem::path from = Normal(source);
    const std::filesystem::path to = Normal(destination);
    // Identical folders are caught here too, as IsWithin holds for equal paths.
    if (IsWithin(to, from))
        return "The destination folder lies inside the source library folder.";
    if (IsWithin(from, to))
        return "The source library folder lies inside the destination folder.";
    return std::string();
}

} // namespace packaging
