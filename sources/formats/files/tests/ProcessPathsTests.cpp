/*
 * Fills the process-wide settings, the active database folders and the recent files with paths in
 * a temporary folder, then checks that one ClearProcessPaths call empties them. The settings hold
 * paths as persistent text, so two BPath objects are first turned into such text, and the texts
 * left after clearing are parsed back into paths.
 */
#include "formats/files/BAppSettings.h"
#include "formats/files/DatabaseFolders.h"
#include "formats/files/RecentFiles.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(ProcessPaths, ClearingAtExitEmptiesEveryProcessWidePath)
{
    testing_support::TempFolder temp;
    std::filesystem::create_directories(temp.path() / "songs");
    temp.write("songs/a.qzi", "x");
    const BPath song = BPath::FromFileSystemPath(temp.path() / "songs" / "a.qzi");
    const BPath songs = BPath::FromFileSystemPath(temp.path() / "songs", true);
    const std::string songText = song.GetPersistentText().c_str();
    const std::string songsText = songs.GetPersistentText().c_str();

    BAppSettings& s = BAppSettings::Get();
    s.lastLoadPath = songsText;
    s.autoMappingFN = songText;
    s.recentFileNameNr.fill(songText);
    s.lastBrowserPathFiles.fill(songsText);
    s.lastBrowserPathFav.fill(songsText);
    // The same folder is entered twice, and the lookup below must answer 0, the first of them.
    // After clearing, -1 means that no active folder contains the song.
    s.searchDbCustomFolders = {songsText, songsText};
    ApplyDatabaseFolders();
    AddToRecentFiles(song);
    ASSERT_EQ(song.FindContainingDatabaseFolder(), 0);

    ClearProcessPaths();

    EXPECT_EQ(GetRecentFileCount(), 0);
    EXPECT_TRUE(s.searchDbCustomFolders.empty());
    EXPECT_TRUE(GetActiveDatabaseFolders().empty());
    EXPECT_EQ(song.FindContainingDatabaseFolder(), -1);
    // Emptied paths keep the text form of the empty path.
    std::vector<std::string> texts;
// The settings' own list of path keys expands this for each key it names; the three arrays are
// appended separately.
#define TESSARO_COLLECT_PATH(key) texts.push_back(s.key);
    TESSARO_APP_SETTING_PATHS(TESSARO_COLLECT_PATH)
#undef TESSARO_COLLECT_PATH
    texts.insert(texts.end(), s.recentFileNameNr.begin(), s.recentFileNameNr.end());
    texts.insert(texts.end(), s.lastBrowserPathFiles.begin(), s.lastBrowserPathFiles.end());
    texts.insert(texts.end(), s.lastBrowserPathFav.begin(), s.lastBrowserPathFav.end());
    for (const std::string& text : texts) {
        BPath path;
        EXPECT_TRUE(path.SetFromPersistentText(text.c_str())) << text;
        EXPECT_TRUE(path.IsEmpty()) << text;
    }
    // Files on disk are untouched.
    EXPECT_TRUE(song.Exists());
}
