// The scan of the database folders over patches saved by the application:
// what an item holds after it, what a rescan and changed times import, a
// damaged file, a folder loop, a cancelled search, the scan the start-up
// runs on the database's thread, and the files the engine loads or writes.

#include "tessaroui/database/tests/SavedPatchesDatabase.h"

namespace database_scan_test {

namespace fs = std::filesystem;
using OV::DB::AttributeValue;
using OV::DB::Database;

// Adds nothing to the shared fixture and only gives these tests a suite of their own.
class DatabaseScan : public database_test::SavedPatchesDatabase {};

TEST_F(DatabaseScan, SavedPatchesBecomeItemsAndOnlyWholeSecondChangesImportAgain)
{
    openHere();
    saveInstrument("sounds/Glass.qzi", "Ann", {"Bass"});
    saveInstrument("sounds/deeper/Brass.qzi", "Bo", {"Lead"});
    folder_.write("sounds/notes.txt", "not a sound");
    setTime("sounds/Glass.qzi", 1700000000, 250000000);
    // Glass and the file in the subfolder count; the text file does not.
    EXPECT_EQ(searchAll(), 2u);

    const int32_t glass = db.findFileItem(folder_.file("sounds/Glass.qzi"));
    ASSERT_GE(glass, 0);
    EXPECT_EQ(valueOf(glass, OV::DB::kKeyName), AttributeValue::text("Glass"));
    EXPECT_EQ(valueOf(glass, OV::DB::kKeyAuthor), AttributeValue::text("Ann"));
    // Dates are held in microseconds but cut to the whole second: the quarter second set above is
    // gone from the stored value.
    EXPECT_EQ(valueOf(glass, OV::DB::kKeyDateModified), AttributeValue::dateTime(int64_t(1700000000) * 1000000));
    EXPECT_EQ(valueOf(glass, OV::DB::kKeySize).kind, AttributeValue::kInteger);
    for (const char* tag : {"TessaroInstrument", "Bass"})
        EXPECT_TRUE(db.itemHasAttribute(glass, tag)) << tag;
    EXPECT_FALSE(db.itemHasAttribute(glass, OV::DB::kInvalidFile));
    EXPECT_GE(db.findFileItem(folder_.file("sounds/deeper/Brass.qzi")), 0);
    EXPECT_LT(db.findFileItem(folder_.file("sounds/notes.txt")), 0);

    EXPECT_EQ(searchAll(), 0u) << "nothing changed";
    // Still second 1700000000, which equals the stored date, so the file is taken as unchanged.
    setTime("sounds/Glass.qzi", 1700000000, 900000000);
    EXPECT_EQ(searchAll(), 0u) << "a change within the second";
    setTime("sounds/Glass.qzi", 1700000001, 0);
    EXPECT_EQ(searchAll(), 1u) << "one second later";
    // Read through the id found after the first search: a new import updates the item in place and
    // does not replace it.
    EXPECT_EQ(valueOf(glass, OV::DB::kKeyDateModified), AttributeValue::dateTime(int64_t(1700000001) * 1000000));
}

TEST_F(DatabaseScan, DamagedFileIsMarkedInvalidWithoutDateAndTriedAgain)
{
    openHere();
    folder_.write("sounds/Broken.qzi", std::string(300, '\x5a'));
    // An unreadable file still counts as imported and gets an item, named after the file.
    EXPECT_EQ(searchAll(), 1u);
    const int32_t broken = db.findFileItem(folder_.file("sounds/Broken.qzi"));
    ASSERT_GE(broken, 0);
    EXPECT_TRUE(db.itemHasAttribute(broken, OV::DB::kInvalidFile));
    // The missing date is what brings the file back: there is nothing the file's time could match,
    // so the next search reads it again.
    EXPECT_EQ(valueOf(broken, OV::DB::kKeyDateModified).kind, AttributeValue::kNone);
    EXPECT_EQ(valueOf(broken, OV::DB::kKeyName), AttributeValue::text("Broken"));
    EXPECT_EQ(searchAll(), 1u) << "without a date it is read again";
}

TEST_F(DatabaseScan, FolderLoopEndsWithEachFileOnce)
{
    openHere();
    saveInstrument("sounds/deeper/Glass.qzi", "Ann", {});
    // The link leads from the deepest folder back to the top, so
    // sounds/deeper/loop/deeper/Glass.qzi is the same file again. The search has to end, and the
    // count must stay 1.
    fs::create_directory_symlink(folder_.path() / "sounds", folder_.path() / "sounds" / "deeper" / "loop");
    EXPECT_EQ(searchAll(), 1u);
}

TEST_F(DatabaseScan, CancelledSearchEndsAfterTheSliceItWasIn)
{
    openHere();
    saveInstrument("sounds/a.qzi", "Ann", {});
    // Byte copies are enough, as only the number of files matters here.
    for (const char* name : {"b.qzi", "c.qzi", "d.qzi", "e.qzi"})
        fs::copy_file(folder_.path() / "sounds" / "a.qzi", folder_.path() / "sounds" / name);
    UpdateTessaroJob update(nullptr, false);
    // The inner search job is driven on its own, without starting the update around it, so that
    // the test can stop between two slices.
    auto& search = update.searchJob();
    search.search().setFilesPerSlice(2);
    ASSERT_TRUE(search.start());
    // The importer's count may already include earlier imports, so only the difference is
    // compared.
    const uint64_t before = OV::DB::Importer::importedCount();
    // The kind's base folder comes first: instruments have none.
    while (search.search().found() == 0)
        ASSERT_TRUE(search.step());
    EXPECT_EQ(search.progressText(), "Searching User Instrument files...\n(2 found)");
    update.Cancel();
    // Cancelling does not interrupt a step: this one still takes two files and then reports the
    // end. Two slices of two make 4 imports, a to d, and e.qzi is left out.
    EXPECT_FALSE(search.step()) << "the slice runs, then the job ends";
    EXPECT_EQ(OV::DB::Importer::importedCount() - before, 4u);
    EXPECT_LT(db.findFileItem(folder_.file("sounds/e.qzi")), 0);
}

TEST_F(DatabaseScan, StartUpScanRunsOnTheDatabaseThread)
{
    saveInstrument("sounds/Glass.qzi", "Ann", {"Bass"});
    InitDatabase(true);
    std::promise<uint32_t> found;
    // The future is taken before the scan starts; waiting on it keeps the promise, which the
    // callback holds by reference, alive until it is called.
    auto future = found.get_future();
    ASSERT_TRUE(StartDatabaseScan(false, [&](uint32_t count) { found.set_value(count); }, 1));
    EXPECT_EQ(future.get(), 1u);
    std::promise<int32_t> item;
    auto itemFuture = item.get_future();
    const std::string path = folder_.file("sounds/Glass.qzi");
    // The lookup runs as a job because the database is in use on its own thread. The job refers to
    // locals, which is fine only because get() below waits for it.
    PostDatabaseJob([&] { item.set_value(Database::instance().findFileItem(path)); });
    const int32_t glass = itemFuture.get();
    ASSERT_GE(glass, 0);
    EXPECT_TRUE(db.itemHasAttribute(glass, "Bass"));
}

TEST_F(DatabaseScan, SavedAttributesReachThePatchAndTheNextScanKeepsThem)
{
    openHere();
    saveInstrument("sounds/Glass.qzi", "Ann", {"Bass"});
    EXPECT_EQ(searchAll(), 1u);
    const int32_t glass = db.findFileItem(folder_.file("sounds/Glass.qzi"));
    ASSERT_GE(glass, 0);
    // Changes the item alone; the file still names Ann until the job writes it.
    db.setItemString(glass, OV::DB::kKeyAuthor, "Zed");
    // A time far from the recorded one makes the last search meaningful: it finds nothing to
    // import only if the save stored the file's time anew, not because both happened to fall into
    // the same second.
    setTime("sounds/Glass.qzi", 1600000000, 0);
    const std::list<int32_t> items = {glass};
    std::vector<std::string> told;
    SaveTessaroFilesJob job(nullptr, items);
    // Has to be set before start(), which does the whole work for this one file.
    job.setMessageSink([&](const std::string& text) { told.push_back(text); });
    // False means that no steps are left, not that the save failed; the empty message list and the
    // file read back below tell the outcome.
    EXPECT_FALSE(job.start());
    // front() is evaluated only when the check fails, that is, when there is a message to show.
    EXPECT_TRUE(told.empty()) << told.front();

    SoundInfoRecord read;
    ASSERT_TRUE(ReadSoundInfoForDatabase(PathOf("sounds/Glass.qzi"), read));
    EXPECT_EQ(read.author, "Zed");
    // Bass was not edited, so this shows that writing the author keeps the attributes.
    EXPECT_EQ(read.attributes.count("Bass"), 1u);
    EXPECT_EQ(valueOf(glass, OV::DB::kKeyDateModified), AttributeValue::dateTime(*OV::DB::fileModificationTime(
                                                            folder_.file("sounds/Glass.qzi"))));
    EXPECT_EQ(searchAll(), 0u) << "the save recorded the file's new time";
}

TEST_F(DatabaseScan, KindsAreRegisteredInOrderAndSamplesKeepTheirExtensionAndKiB)
{
    openHere();
    auto kinds = [] {
        std::vector<std::string> names;
        for (const OV::DB::FileTypeProxy* proxy : OV::DB::fileTypeProxies())
            names.push_back(proxy->kindName());
        return names;
    };
    // The order matters to the test itself, which takes the presets by index 3 below.
    EXPECT_EQ(kinds(), (std::vector<std::string>{"Instrument", "Multi", "Bank", "Presets", "Groups", "Monolith"}));
    OV::DB::FileTypeProxy* presets = OV::DB::fileTypeProxies()[3];
    std::string user0;
    std::string user7;
    EXPECT_EQ(presets->getFolderCount(), 1u);
    EXPECT_TRUE(presets->getFolder(0, user0));
    // With a single folder, index 7 still answers, and with the same folder as index 0.
    EXPECT_TRUE(presets->getFolder(7, user7));
    EXPECT_EQ(user0, user7);

    BAppSettings::Get().dbSearchSamples = true;
    RegisterDatabaseFileTypeProxies();
    // Eight and not fourteen: registering again replaces the list of six instead of adding to it.
    // The option takes effect on the list only through this call.
    EXPECT_EQ(kinds().size(), 8u);
    EXPECT_EQ(kinds().back(), "Recycle");
    const struct {
        const char* file;
        size_t bytes;
        // Sizes are rounded to the nearest KiB, halves upwards: 1536 bytes are 1.5 and give 2,
        // 1535 give 1, 512 give 1 and 511 give 0.
        int64_t kib;
    } cases[] = {{"kick.wav", 1536, 2}, {"snare.WAV", 1535, 1}, {"loop.rx2", 512, 1}, {"tiny.wav", 511, 0}};
    // Zero bytes are no audio, yet the files are indexed by name and size. The upper-case
    // extension is accepted too.
    for (const auto& c : cases)
        folder_.write(std::string("sounds/") + c.file, std::string(c.bytes, '\0'));
    searchAll();
    for (const auto& c : cases) {
        const int32_t item = db.findFileItem(folder_.file(std::string("sounds/") + c.file));
        ASSERT_GE(item, 0) << c.file;
        EXPECT_EQ(valueOf(item, OV::DB::kKeyName), AttributeValue::text(c.file));
        EXPECT_EQ(valueOf(item, OV::DB::kKeySize), AttributeValue::integer(c.kib)) << c.file;
        EXPECT_TRUE(db.itemHasAttribute(item, "TypeSample")) << c.file;
    }
}

TEST_F(DatabaseScan, TheUpdateRemovesWhatIsGoneThenSearchesThenDropsNamelessEntries)
{
    openHere();
    saveInstrument("sounds/Glass.qzi", "Ann", {});
    const int32_t gone = db.updateFileItem(folder_.file("sounds/gone.qzi"), nullptr);
    // The name matters: without it the entry could also vanish as a nameless one, and the test
    // would not show that the missing file was the reason.
    db.setItemString(gone, OV::DB::kKeyName, "gone");
    UpdateTessaroJob update(nullptr, false);
    ASSERT_TRUE(update.start());
    while (update.step()) {
    }
    EXPECT_LT(db.findFileItem(folder_.file("sounds/gone.qzi")), 0);
    const int32_t glass = db.findFileItem(folder_.file("sounds/Glass.qzi"));
    ASSERT_GE(glass, 0);
    EXPECT_EQ(valueOf(glass, OV::DB::kKeyName), AttributeValue::text("Glass"));
}

// What the engine loads from a database folder and every preset it writes
// reach the running database; a load from elsewhere, or with the option off,
// does not, and nothing is imported once the database is released.
TEST_F(DatabaseScan, LoadedInstrumentsAndSavedPresetsEnterTheRunningDatabase)
{
    InstallHostStateIO();
    fs::create_directories(folder_.path() / "elsewhere");
    // The settings are shared by the whole process, so the old value is put back at the end.
    const bool savedAdd = BAppSettings::Get().addFilesToDB;
    saveInstrument("sounds/Glass.qzi", "Ann", {"Bass"});
    saveInstrument("elsewhere/Brass.qzi", "Bo", {});
    saveInstrument("sounds/Quiet.qzi", "Cy", {});
    InitDatabase(false);
    const auto load = [this](const std::string& relative) {
        return engine_->LoadInstrument(0, 0, BPath::FromFileSystemPath(folder_.path() / relative), 1);
    };

    BAppSettings::Get().addFilesToDB = true;
    ASSERT_EQ(load("sounds/Glass.qzi"), 0);
    ASSERT_EQ(load("elsewhere/Brass.qzi"), 0);
    const int32_t glass = itemOf("sounds/Glass.qzi");
    ASSERT_GE(glass, 0);
    EXPECT_EQ(valueOf(glass, OV::DB::kKeyAuthor), AttributeValue::text("Ann"));
    EXPECT_TRUE(db.itemHasAttribute(glass, "TessaroInstrument"));
    // Both instruments were loaded in the same way; only the folder differs.
    EXPECT_LT(itemOf("elsewhere/Brass.qzi"), 0) << "outside every database folder";
    BAppSettings::Get().addFilesToDB = false;
    ASSERT_EQ(load("sounds/Quiet.qzi"), 0);
    EXPECT_LT(itemOf("sounds/Quiet.qzi"), 0) << "the option is off";

    // A preset is taken wherever it is written.
    BProgram* program = nullptr;
    ASSERT_NO_FATAL_FAILURE(engine_test::PrepareOneGroupEngine(*engine_, program));
    ASSERT_EQ(SavePreset(*engine_, BPath::FromFileSystemPath(folder_.path() / "elsewhere" / "chain.qzp"), 0, 0, 0, 0,
                         Preset::kInsertFXChain, 0, false, false, nullptr),
              0);
    const int32_t preset = itemOf("elsewhere/chain.qzp");
    ASSERT_GE(preset, 0);
    EXPECT_TRUE(db.itemHasAttribute(preset, "TessaroPreset"));

    ReleaseDatabase();
    // Switched on again so that the option is not what keeps the import from happening; the load
    // must succeed although the database is gone.
    BAppSettings::Get().addFilesToDB = true;
    EXPECT_EQ(load("sounds/Quiet.qzi"), 0) << "a load without a database";
    BAppSettings::Get().addFilesToDB = savedAdd;
}

TEST_F(DatabaseScan, ABatchResaveHasTheDatabaseReadTheFilesAgain)
{
    InstallHostStateIO();
    saveInstrument("sounds/Glass.qzi", "Ann", {"Bass"});
    setTime("sounds/Glass.qzi", 1600000000, 0);
    InitDatabase(false);
    const std::string path = folder_.file("sounds/Glass.qzi");
    // Reads the date in a job of its own. Jobs run in the order posted, so the answer includes an
    // import requested before it, and get() keeps the captured locals alive until then.
    const auto dateOf = [this, &path] {
        std::promise<AttributeValue> date;
        auto future = date.get_future();
        PostDatabaseJob([&] {
            date.set_value(valueOf(Database::instance().findFileItem(path), OV::DB::kKeyDateModified));
        });
        return future.get();
    };
    UpdateFileInDatabase(BPath::FromFileSystemPath(path), true);
    ASSERT_EQ(dateOf(), AttributeValue::dateTime(int64_t(1600000000) * 1000000));

    const BPath sounds = BPath::FromFileSystemPath(folder_.path() / "sounds", true);
    ASSERT_EQ(BatchTools::BatchResavePatches(*engine_, sounds, false, {}, false), BatchTools::kResaveDone);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // Makes sure that the resave rewrote the file; with the old time still in place the last check
    // would hold without a new import.
    ASSERT_GT(status.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(dateOf(), AttributeValue::dateTime(int64_t(status.st_mtim.tv_sec) * 1000000));
}

// Samples an instrument is made from are indexed with the sample option on.
TEST_F(DatabaseScan, SamplesAnInstrumentIsMadeFromEnterTheDatabaseWhenSamplesAreIndexed)
{
    // Real WAV data, since the engine has to load it, unlike the zero-filled files of the scan
    // above.
    folder_.write("sounds/kick.wav", Pcm16WavBytes(2000, 1, 44100, [](int i, int) { return 30 * (i % 100); }));
    folder_.write("sounds/snare.wav", Pcm16WavBytes(2000, 1, 44100, [](int i, int) { return 20 * (i % 50); }));
    const bool savedAdd = BAppSettings::Get().addFilesToDB;
    BAppSettings::Get().addFilesToDB = true;
    BAppSettings::Get().dbSearchSamples = true;
    InitDatabase(false);
    const std::vector<BPath> kick = {BPath::FromFileSystemPath(folder_.path() / "sounds" / "kick.wav")};
    ASSERT_EQ(engine_->CreateInstrumentFromSamples(0, kick), 0);
    const int32_t item = itemOf("sounds/kick.wav");
    ASSERT_GE(item, 0);
    EXPECT_TRUE(db.itemHasAttribute(item, "TypeSample"));
    EXPECT_EQ(valueOf(item, OV::DB::kKeyName), AttributeValue::text("kick.wav"));

    // Takes effect on the running database without registering the kinds again. Adding files stays
    // on, so the sample option is the only difference between the two halves.
    BAppSettings::Get().dbSearchSamples = false;
    const std::vector<BPath> snare = {BPath::FromFileSystemPath(folder_.path() / "sounds" / "snare.wav")};
    ASSERT_EQ(engine_->CreateInstrumentFromSamples(0, snare), 0);
    EXPECT_LT(itemOf("sounds/snare.wav"), 0) << "samples are not indexed";
    BAppSettings::Get().addFilesToDB = savedAdd;
}

} // namespace database_scan_test
