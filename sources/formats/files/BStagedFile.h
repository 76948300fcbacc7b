#pragma once
// A file written under a temporary name beside its target and renamed to the
// target once it is whole, so that a crash leaves the target as it was or
// complete, never a part of it. While a temporary exists it is listed in a
// journal of this process in the local data folder; the next start-up deletes
// what the journals of processes that ended without unlisting still name.

#include "formats/files/BFile.h"
#include "formats/files/BPath.h"

#include <filesystem>

class BStagedFile {
public:
    // The same suffix as the patch savers' temporaries.
    static constexpr const char* kTemporarySuffix = ".~tmp__";

    // Without `replace` the commit fails when the target exists by then.
    BStagedFile(BPath target, bool replace);
    BStagedFile(const BStagedFile&) = delete;
    BStagedFile& operator=(const BStagedFile&) = delete;
    // A temporary that was not committed goes.
    ~BStagedFile();

    // Lists the temporary, then creates it empty; false when the folder takes
    // no file (nothing stays then).
    bool Open();
    BFile& File() { return file_; }
    // Closes the temporary and renames it to the target; false when either
    // fails (or the target exists where it must not), and the temporary is gone.
    bool Commit();

    static BPath TemporaryPathOf(const BPath& target);

    // The journal, for writers that make their temporaries themselves: list a
    // temporary before creating it, unlist it once it is renamed or deleted.
    static void List(const std::filesystem::path& temporary);
    static void Unlist(const std::filesystem::path& temporary);
    // At start-up: deletes the temporaries that the journals of ended
    // processes still list, and those journals. A journal whose process still
    // runs is left alone.
    static void RemoveStale();

private:
    void Discard();

    BPath target_;
    BPath temporary_;
    BFile file_;
    bool replace_ = false;
    bool listed_ = false;
};
