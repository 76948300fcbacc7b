#pragma once
// The registry's handle of one SQLite database: statements with bound
// parameters only (values never become part of the SQL text), and queries
// that collect their rows into standard containers.

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace OV::GP {
class FilePath;
}

namespace OV::VT3 {

using SqlValue = std::variant<int64_t, std::string>;
using SqlParameters = std::vector<SqlValue>;

struct SqlRow4 {
    int32_t number = 0; // column 3
    std::string third;  // column 2
    std::string second; // column 1
    std::string first;  // column 0
};

class SqlDatabase {
public:
    SqlDatabase() = default;
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    // SQLite's open flags; without the create flag a missing file fails.
    bool open(const GP::FilePath& file, int flags);
    // A fresh database in memory, gone when closed.
    bool openInMemory();
    void close();
    bool isOpen() const { return isOpen_; }

    // True when the statement ran to its end.
    bool execute(std::string_view sql, const SqlParameters& parameters = {});
    // Exactly one row of one column; `value` unchanged otherwise.
    bool queryInt(std::string_view sql, int32_t& value, const SqlParameters& parameters = {});
    // A statement of the wrong column count leaves the container as it was; a
    // NULL cell reads as an empty text.
    bool queryStringList(std::string_view sql, std::list<std::string>& rows, const SqlParameters& parameters = {});
    bool queryStrings(std::string_view sql, std::vector<std::string>& rows, const SqlParameters& parameters = {});
    bool queryIntPairs(std::string_view sql, std::vector<std::pair<int32_t, std::string>>& rows,
                       const SqlParameters& parameters = {});
    bool queryRows4(std::string_view sql, std::vector<SqlRow4>& rows, const SqlParameters& parameters = {});

    class Statement;

private:
    bool openName(const char* name, int flags);
    bool collectRows(std::string_view sql, const SqlParameters& parameters, int columns,
                     const std::function<void()>& clear, const std::function<void(const Statement&)>& addRow);

    sqlite3* handle_ = nullptr;
    bool isOpen_ = false;
};

} // namespace OV::VT3
