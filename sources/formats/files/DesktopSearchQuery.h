#pragma once
// Files found by name for the missing-samples search. This system has no
// indexed desktop search: the query is a bounded walk of the user's home and
// the installed libraries' folders, its rows "file:" URLs.

#include "formats/files/BPath.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class DesktopSearchQuery {
public:
    // How far one query walks: folders below a root, entries looked at, rows kept.
    static constexpr int32_t kMaxDepth = 16;
    static constexpr uint32_t kMaxEntries = 400000;
    static constexpr size_t kMaxRows = 256;

    // Roots empty: the user's home and the content folders of the installed libraries.
    explicit DesktopSearchQuery(std::vector<std::string> roots = {});

    // Finds the files of exactly that name; false when the search is not
    // available. `cancel`, when given, ends the walk early.
    bool Run(const std::string& fileName, const std::atomic<bool>* cancel = nullptr);

    int32_t GetResultCount() const;
    // The row's file; an empty path for an index out of range or a row that is no "file:" URL.
    BPath GetResultPath(int32_t index) const;

    bool IsAvailable() const { return available_; }
    // The rows as the search gives them; set by Run, or by a caller that has rows.
    std::vector<std::string>& Rows() { return rows_; }
    bool HasRecordSet() const { return hasRecordSet_; }

private:
    std::vector<std::string> roots_;
    std::vector<std::string> rows_;
    bool available_ = false;
    bool hasRecordSet_ = false;
};

// Whether a desktop search can run here: the user's home exists.
bool IsDesktopSearchAvailable();
