#pragma once
// The file menu: new, load, recent files, the saves of the multi and of each
// slot, the reset of the multi, the batch commands and the sample-pool
// commands, rebuilt from the engine each time it is about to open (the rack
// form, or the edited instrument's saves while one is in edit mode). Every
// entry carries its command id; Run carries it out on the document module.
// UI thread.

#include "formats/files/BPath.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Module;
namespace OV::VUX {
class PopupMenuControl;
}
namespace QL {
class Tree;
}

class FileMenu {
public:
    enum Command : int32_t {
        kNewInstrument = 0,
        kNewInstrumentBank = 2,
        kLoad = 3,
        kSaveMultiAs = 5,
        kResetMulti = 7,
        kSaveAsDefaultMulti = 8,
        kBatchResave = 9,
        kBatchCollect = 10,
        kResetMarkers = 13,
        kUpdateSamplePool = 14,
        kPurgeAllSamples = 15,
        kReloadAllSamples = 16,
        kSaveSlotFirst = 100,           // + slot
        kSaveProgramFirst = 1000,       // + program index
        kSaveDefaultProgramFirst = 10000, // + program index
        kSaveDefaultProgramEnd = 20000,
        // + the item's place in its quick-load list (QuickLoadEntries' order).
        kNewFromListFirst = 20000,
        kNewBankFromListFirst = 30000,
        kFromListEnd = 40000,
        // Recent file i in a menu that holds every entry by its id (the header's).
        kRecentEntryFirst = 50000,
        kRecentEntryEnd = 50020,
    };
    static constexpr const char* kEraseMultiQuestion = "Erase Multi (i.e. discard all Instruments)?";
    static constexpr const char* kNoFreeSlotMessage = "no free instrument slots available!";
    static constexpr const char* kNoHistory = "no history available!";

    struct Entry {
        enum class Kind { kItem, kSeparator, kSubMenu };
        Kind kind = Kind::kItem;
        std::string text;
        // -1 for submenus and entries that do nothing.
        int32_t id = -1;
        // The entry names recent file `id`.
        bool recentFile = false;
        std::vector<Entry> children;
    };

    // What the batch commands ask of the user: a folder (empty: cancelled),
    // and the collect's folders and choices (false: cancelled). The program
    // installs its file dialogs; without them the commands end there.
    struct CollectChoice {
        BPath source;
        BPath destination;
        bool compress = true;
        bool mirror = true;
    };
    struct Dialogs {
        std::function<BPath(const std::string& title)> chooseFolder;
        std::function<bool(CollectChoice& choice)> chooseCollect;
    };
    static void SetDialogs(Dialogs dialogs);

    explicit FileMenu(Module& module) : module_(module) {}

    std::vector<Entry> Build() const;
    // The rack form whatever is edited: the menu bar's File keeps its new,
    // load and batch entries while an instrument is open in the edit view.
    std::vector<Entry> BuildRack() const;
    // The single-instrument view's form: its instrument's saves and the
    // multi's, or "Load..." alone when the view's slot holds none.
    std::vector<Entry> BuildMini() const;
    // The recent files, newest first, by their file names; files no longer
    // there are left out (their ids stay their places in the list).
    static std::vector<Entry> RecentFileEntries();
    // A quick-load tree as entries: folders as submenus, leaves with ids
    // firstId + their place among the tree's sorted leaves; at most
    // kListLimit leaves.
    static constexpr int32_t kListLimit = 9999;
    static std::vector<Entry> QuickLoadEntries(const QL::Tree& tree, int32_t firstId);
    // The leaf a from-list id names; empty when the list has no such item.
    static BPath QuickLoadTarget(int32_t kind, int32_t place);
    // Appends the entries below the menu's root; a recent file's id becomes
    // kRecentEntryFirst + its place.
    static void FillMenu(OV::VUX::PopupMenuControl& menu, const std::vector<Entry>& entries);
    // A file name fit for a menu: bytes that are not UTF-8 are shown as U+FFFD.
    static std::string DisplayName(const std::string& bytes);

    // False when the id is none of the menu's.
    bool Run(int32_t id);
    bool OpenRecentFile(int32_t index);
    // An item of a quick-load list into a new instrument (or a new bank): into
    // the new slot, never elsewhere; a full rack is told and changes nothing.
    // The program index loaded, or -1.
    int32_t NewFromListItem(const BPath& item, bool bank);
    void BatchResave();
    void BatchCollect();

private:
    void NewInstrument();
    void NewInstrumentBank();
    void ResetMulti();
    void NotifyAll();
    void NotifyOccupiedSlots();

    Module& module_;
};
