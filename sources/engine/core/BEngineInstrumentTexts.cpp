// What an instrument script's init sets for the library page and the
// performance view: the library texts and the wallpaper. Run on the thread
// of the compiling init, before the panels read them.

#include "engine/core/BEngine.h"

#include "engine/patch/BProgram.h"
#include "formats/files/ResourceContainer.h"
#include "script/ScriptHost.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace engine_instrument_texts {

constexpr int32_t kFirstLibraryConstant = 16387;
constexpr int32_t kDescriptionConstant = 16388;
constexpr int32_t kLastLibraryConstant = 16390;

bool IsFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// A picture of the instrument's resources by name, with or without its
// ending; empty when there is none.
BPath FindResourcePicture(const BProgram& program, const std::string& name)
{
    // A name is a file name: nothing that climbs out of the pictures.
    const std::filesystem::path relative(name);
    if (name.empty() || relative.has_parent_path() || relative.is_absolute())
        return BPath();
    std::filesystem::path folder;
    if (!program.resourcesPath.IsEmpty() && program.resourcesPath.ToFileSystemPath(folder))
        for (const std::string& candidate : {name, name + ".png"}) {
            const std::filesystem::path path = folder / "pictures" / candidate;
            if (IsFile(path))
                return BPath::FromFileSystemPath(path);
        }
    // A packed library's pictures lie in its resource container.
    return resources::FindResourceFile(program.resourceFolders, name, resources::kPicture);
}

} // namespace engine_instrument_texts

void BEngine::SetProgramLibraryText(int32_t programIndex, const char* text, int32_t constant, bool append)
{
    using namespace engine_instrument_texts;
    BProgram* program = programIndex >= 0 ? GetProgram(programIndex) : nullptr;
    if (program == nullptr || text == nullptr || constant < kFirstLibraryConstant || constant > kLastLibraryConstant)
        return;
    const size_t which = size_t(ScriptHost::kLibraryCopyright + constant - kFirstLibraryConstant);
    std::string& stored = program->scriptInstrumentTexts[which];
    if (append && constant == kDescriptionConstant) {
        if (!stored.empty())
            stored += '\n';
        stored += text;
    } else {
        stored = text;
    }
    InvalidatePerformanceView(programIndex);
}

void BEngine::SetWallpaper(int32_t programIndex, const char* path)
{
    using namespace engine_instrument_texts;
    BProgram* program = programIndex >= 0 ? GetProgram(programIndex) : nullptr;
    if (program == nullptr || path == nullptr)
        return;
    const std::filesystem::path file = std::filesystem::path(path).lexically_normal();
    if (!file.empty() && IsFile(file)) {
        program->wallpaperFile = BPath::FromFileSystemPath(file);
        program->wallpaperShown = program->wallpaperFile;
    } else if (BPath picture = FindResourcePicture(*program, path); !picture.IsEmpty()) {
        // Shown only: the instrument keeps the wallpaper it was saved with.
        program->wallpaperShown = picture;
    } else {
        SetStatusText("Wallpaper not found or not loadable");
        return;
    }
    InvalidatePerformanceView(programIndex);
}
