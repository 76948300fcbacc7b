// Every picture, font and form id the program's code and form sources name
// resolves in the resource set the program embeds. The ids are read from the
// source tree (TESSARO_TEST_DATA, else found beside the program): the code names each id as a constant
// ending in Picture, PictureId, Font, FontId or FormId; the form sources name
// them after "font", "picture" and "formId".

#include "BesideProgram.h"
#include "gp/IStorage.h"
#include "gp/Stream.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceManager.h"
#include "vux/resource/ResourceManagerBase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

enum class Kind { kPicture, kFont, kForm };

const char* kindName(Kind kind)
{
    return kind == Kind::kPicture ? "picture" : kind == Kind::kFont ? "font" : "form";
}

// Each id with the first place that names it.
using NamedIds = std::map<std::pair<Kind, uint32_t>, std::string>;

std::string readText(const fs::path& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isTestFile(const fs::path& file)
{
    for (const fs::path& part : file)
        if (part == "tests") return true;
    return false;
}

void collectCodeIds(const fs::path& root, NamedIds& ids)
{
    static const std::regex kConstant(
        R"(constexpr\s+(?:u?int32_t|int)\s+(k\w*?(Picture|PictureId|Font|FontId|FormId))\s*=\s*(\d+)\s*;)");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file() || isTestFile(file) || (file.extension() != ".h" && file.extension() != ".cpp"))
            continue;
        const std::string text = readText(file);
        for (auto match = std::sregex_iterator(text.begin(), text.end(), kConstant); match != std::sregex_iterator();
             ++match) {
            const std::string suffix = (*match)[2];
            const Kind kind = suffix.starts_with("Picture") ? Kind::kPicture
                              : suffix.starts_with("Font") ? Kind::kFont
                                                           : Kind::kForm;
            ids.emplace(std::make_pair(kind, uint32_t(std::stoul((*match)[3]))),
                        file.filename().string() + " " + std::string((*match)[1]));
        }
    }
}

// The form sources; the index sources (a set of pictures or fonts) define ids rather than name them.
void collectFormSourceIds(const fs::path& folder, NamedIds& ids)
{
    static const std::regex kReference(R"(\b(font|picture|formId)\s+(\d+))");
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".txt") continue;
        std::ifstream in(entry.path());
        int lineNumber = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNumber;
            const std::string code = line.substr(0, line.find('#'));
            if (code.starts_with("pictures") || code.starts_with("fonts")) break;
            for (auto match = std::sregex_iterator(code.begin(), code.end(), kReference);
                 match != std::sregex_iterator(); ++match) {
                const std::string word = (*match)[1];
                const Kind kind = word == "font" ? Kind::kFont : word == "picture" ? Kind::kPicture : Kind::kForm;
                ids.emplace(std::make_pair(kind, uint32_t(std::stoul((*match)[2]))),
                            entry.path().filename().string() + ":" + std::to_string(lineNumber));
            }
        }
    }
}

// The picture and font sets the program loads: the front end's, the settings dialog's and the about box's.
constexpr uint32_t kProgramSets[] = {1, 5000, 10000};

bool resolves(Kind kind, uint32_t id)
{
    if (kind == Kind::kForm) {
        auto stream = OV::VUX::DETAIL::openToolkitResource(id, "FRM");
        return stream != nullptr && stream->storage()->remaining() > 0;
    }
    for (const uint32_t set : kProgramSets) {
        OV::VUX::ResourceManager resources;
        if (!resources.load(set, set)) continue;
        bool found = false;
        if (kind == Kind::kPicture && resources.getPictureManager()->findEntry(id) != nullptr) {
            found = resources.getPictureManager()->acquire(id) != nullptr;
            resources.getPictureManager()->release(id);
        }
        if (kind == Kind::kFont && resources.getFontManager()->findEntry(id) != nullptr) {
            found = resources.getFontManager()->acquire(id) != nullptr;
            resources.getFontManager()->release(id);
        }
        resources.unload();
        if (found) return true;
    }
    return false;
}

fs::path sourceTree() { return testing_support::testDataFolder(TESSARO_SOURCE_TREE); }

TEST(ProgramResourceIds, EveryIdTheCodeAndTheFormsNameResolves)
{
    const fs::path tree = sourceTree();
    ASSERT_TRUE(fs::is_directory(tree / "sources")) << tree << " is not the source tree";
    NamedIds ids;
    collectCodeIds(tree / "sources", ids);
    collectCodeIds(tree / "libs/ovlibs/abframework", ids);
    collectFormSourceIds(tree / "sources/app/resources", ids);
    // The scan finds the code's constants and the forms' references, not nothing.
    ASSERT_TRUE(ids.contains({Kind::kFont, 156})) << "the menu pages' font";
    ASSERT_TRUE(ids.contains({Kind::kForm, 134})) << "the slot header's form";
    ASSERT_TRUE(ids.contains({Kind::kPicture, 304})) << "the header's logo";
    for (const auto& [key, place] : ids)
        EXPECT_TRUE(resolves(key.first, key.second)) << kindName(key.first) << " " << key.second << " (" << place << ")";
}

// Every entry of the front end's picture and font set resolves.
TEST(ProgramResourceIds, PictureAndFontSetOneResolveEveryEntry)
{
    OV::VUX::ResourceManager resources;
    ASSERT_TRUE(resources.load(1, 1));
    for (const auto& [id, entry] : resources.getPictureManager()->entries()) {
        EXPECT_NE(resources.getPictureManager()->acquire(id), nullptr) << "picture " << id;
        resources.getPictureManager()->release(id);
    }
    OV::VUX::FontManager& fonts = *resources.getFontManager();
    for (const auto& [id, entry] : fonts.entries()) {
        EXPECT_NE(fonts.acquire(id), nullptr) << "font " << id;
        fonts.release(id);
    }
    resources.unload();
}

} // namespace
