#include "formats/patch/PackagingLocalAccess.h"

#include "formats/files/SampleMonoliths.h"

#include <filesystem>
#include <stdexcept>

namespace {

using ov::scrivo::packaging::PackageRequest;
using ov::scrivo::packaging::PackagingState;

std::filesystem::path folderOf(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A peer's folder may not climb out of where it points.
void refuseClimbing(const std::string& text)
{
    for (const std::filesystem::path& part : folderOf(text))
        if (part == "..")
            throw std::invalid_argument("A folder must not contain \"..\": " + text);
}

} // namespace

PackagingState PackagingLocalAccess::createPackage(const PackageRequest& request)
{
    refuseClimbing(request.sourceFolder);
    refuseClimbing(request.targetFolder);
    // Missing folders are the packer's to report; a destination that would
    // write into the library being read is refused here.
    const std::filesystem::path source = folderOf(request.sourceFolder);
    const std::filesystem::path target = folderOf(request.targetFolder);
    std::error_code error;
    if (std::filesystem::is_directory(source, error) && std::filesystem::is_directory(target, error)) {
        if (const std::string refused = packaging::CheckPackFolders(source, target); !refused.empty())
            throw std::invalid_argument(refused);
    }
    packaging::LibraryCreationSettings settings;
    settings.libraryName = request.defaultName;
    settings.monolithName = request.name;
    settings.sourceFolder = request.sourceFolder;
    settings.destinationFolder = request.targetFolder;
    if (!job_.Start(settings))
        throw std::runtime_error("A library is being packed; ask again when it is done");
    return {packaging::PackagingStatus::kStarted, "Packaging started"};
}

PackagingState PackagingLocalAccess::getPackagingState()
{
    const packaging::PackagingState state = job_.GetProgress().state;
    return {state.state, state.message};
}

std::unique_ptr<ov::scrivo::packaging::TessaroRemoteInterface> MakePackagingLocalAccess()
{
    return std::make_unique<PackagingLocalAccess>();
}
