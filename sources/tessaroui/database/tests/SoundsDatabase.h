/*
 * Points the stored search folders at the fixture's own sounds folder, then writes a sample and
 * the vocabulary file for the tests to use. A test calls OpenWith, which opens the database, loads
 * the definitions and, unless told not to, saves and imports the entries of kSounds; ItemOf and
 * TextsOf read the result back. Database, definitions and settings are shared objects that outlive
 * a test, so TearDown detaches, closes and restores them.
 */
#pragma once
// A sound database filled the way the program fills it: instruments saved
// by the application's saver with their vendor, author and attributes,
// imported by the database search, and the attribute vocabulary read from
// a factory definition file. Shared by the database tab's tests.

#include "tessaroui/database/DatabaseFileSearch.h"
#include "tessaroui/database/DatabaseFileTypeProxies.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/DatabaseFolders.h"
#include "formats/files/tests/FolderTestEnvironment.h"
#include "formats/patch/tests/PatchFileTestSupport.h"
#include "memory/BPoolString.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/DatabaseSetStore.h"
#include "tslibs/soundconverter/AttributeDefinitions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace sounds_database {

// One row of test data. `file` is relative to the fixture's folder, and its stem becomes the
// program name: sounds/Grand.qzi is saved under the name Grand.
struct Sound {
    const char* file;
    const char* vendor;
    const char* author;
    std::set<std::string> attributes;
};

// The instrument types with their sub-types (the words a saved patch keeps),
// a plain class of sub-types and a class over the vendor property.
inline const char* kVocabulary =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quoz2-attribute-definition version=\"110\"><attributes>"
    "<set name=\"Instrument\"><attribute name=\"Piano/Keys\"/><attribute name=\"Organ\"/>"
    "<attribute name=\"Synth Pad\"/></set>"
    "<set name=\"Piano/Keys\"><attribute name=\"Grand Piano\"/><attribute name=\"Electric Piano\"/>"
    "<attribute name=\"Upright Piano\"/></set>"
    "<set name=\"Organ\"><attribute name=\"Electric Organ\"/></set>"
    "<sets apply-to=\"Instrument\"><set name=\"Keys\" sort=\"true\"><attribute name=\"Upright Piano\"/>"
    "<attribute name=\"Grand Piano\"/></set><set name=\"Maker\" derive-from=\"Vendor\" sort=\"true\"/></sets>"
    "<tree name=\"Type\"><pair><first name=\"\"/><second name=\"\"/></pair></tree>"
    "</attributes></quoz2-attribute-definition>";

// Orvelle and Ann each occur twice, so a filter on that vendor or that author has two sounds to
// find. Airy Pad is the one attribute that kVocabulary does not define.
inline const Sound kSounds[] = {
    {"sounds/Grand.qzi", "Orvelle", "Ann", {"Piano/Keys", "Grand Piano"}},
    {"sounds/Rhodes.qzi", "Keyworks", "Ben", {"Piano/Keys", "Electric Piano"}},
    {"sounds/Upright.qzi", "Orvelle", "Cy", {"Piano/Keys", "Upright Piano"}},
    {"sounds/Drawbar.qzi", "Pipeline", "Ann", {"Organ", "Electric Organ"}},
    {"sounds/Pad.qzi", "Synthetica", "Dee", {"Synth Pad", "Airy Pad"}},
};

// SetUp prepares folders and files only; the database is not opened until the test calls OpenWith,
// so a test can still add files before that.
class SoundsDatabaseTest : public PatchFileTest {
protected:
    void SetUp() override
    {
        PatchFileTest::SetUp();
        std::filesystem::create_directories(folder_.path() / "sounds");
        std::filesystem::create_directories(folder_.path() / "factory");
        std::filesystem::create_directories(folder_.path() / "user");
        // Copied before the list is replaced, so that TearDown can put the earlier folders back.
        savedFolders_ = BAppSettings::Get().searchDbCustomFolders;
        const BPoolString text = BPath::FromFileSystemPath(folder_.path() / "sounds", true).GetPersistentText();
        // A null text becomes an empty string, because a std::string must not be built from a null
        // pointer.
        BAppSettings::Get().searchDbCustomFolders = {text.GetData() != nullptr ? text.GetData() : ""};
        ApplyDatabaseFolders();
        // A ramp of 40 per step: index 299 gives 11960, which fits in 16 bits. SaveInstrument
        // names this file for its zone, so it is written before any sound is saved.
        folder_.write("low.wav", Pcm16WavBytes(300, 1, 44100, [](int i, int) { return 40 * i; }));
        folder_.write("factory/Default.qad", kVocabulary);
    }
    void TearDown() override
    {
        // OpenWith gave the definitions a pointer to the database's set store, so they are emptied
        // and cut off from it before the database shuts down.
        OV::DB::attributeDefinitions().clear();
        OV::DB::attributeDefinitions().setStore(nullptr);
        OV::DB::shutdown();
        BAppSettings::Get().searchDbCustomFolders = savedFolders_;
        ApplyDatabaseFolders();
        PatchFileTest::TearDown();
    }
    // Opens the database and reads the vocabulary; with `sounds`, saves and imports them.
    void OpenWith(bool sounds = true)
    {
        bool isNew = false;
        // A failed ASSERT leaves only the function it stands in. A test that must stop as well has
        // to wrap its call, as the loop below does for SaveInstrument.
        ASSERT_TRUE(OV::DB::initialize("Tessaro", folder_.file("user/db"), {}, {}, isNew));
        RegisterDatabaseFileTypeProxies();
        OV::DB::AttributeDefinitions& definitions = OV::DB::attributeDefinitions();
        definitions.clear();
        // Store and folders are set before the load, which takes no arguments of its own.
        definitions.setStore(&OV::DB::databaseSetStore());
        definitions.setFolders(folder_.file("factory"), folder_.file("user"));
        definitions.loadAttributeDefinitions();
        if (!sounds) return;
        for (const Sound& sound : kSounds)
            ASSERT_NO_FATAL_FAILURE(SaveInstrument(sound));
        DatabaseFileSearch search(false);
        ASSERT_TRUE(search.start());
        // Steps the search to its end, so the import is over when OpenWith returns.
        while (search.step()) {
        }
    }
    void SaveInstrument(const Sound& sound)
    {
        // The instrument lives for this call only; what stays is the file written by Save.
        BInstrument scratch(nullptr);
        BProgram* program = AddOneZoneInstrument(scratch, 0, "low.wav");
        ASSERT_NE(program, nullptr);
        program->name = std::filesystem::path(sound.file).stem().string().c_str();
        program->GetSoundInfo().vendor = sound.vendor;
        program->GetSoundInfo().author = sound.author;
        program->GetSoundInfo().attributes = sound.attributes;
        engine_test::MakeUnityPath(scratch, *program);
        scratch.FinishLoad(-1, false, -1, false);
        Save(scratch, sound.file, 0, 0);
    }
    int32_t ItemOf(const std::string& relative) { return db.findFileItem(folder_.file(relative)); }
    // The texts of property ids.
    std::vector<std::string> TextsOf(const std::vector<int32_t>& properties)
    {
        std::vector<std::string> texts;
        for (int32_t property : properties)
            texts.push_back(db.getPropertyValue(property).string);
        return texts;
    }

    // Built before SetUp and destroyed after TearDown, so the settings calls in both run while it
    // exists.
    FolderTestEnvironment home_;
    OV::DB::Database& db = OV::DB::Database::instance();
    std::vector<std::string> savedFolders_;
};

} // namespace sounds_database
