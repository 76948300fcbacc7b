#include "productregistry/SqlDatabase.h"

#include "gp/FilePath.h"

#include <sqlite3.h>

namespace OV::VT3 {

// A prepared statement with its parameters bound, finalised when it goes.
class SqlDatabase::Statement {
public:
    Statement(sqlite3* handle, std::string_view sql, const SqlParameters& parameters)
    {
        if (sqlite3_prepare_v2(handle, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement_);
            statement_ = nullptr;
            return;
        }
        for (size_t i = 0; i < parameters.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            const int bound = std::holds_alternative<int64_t>(parameters[i])
                                  ? sqlite3_bind_int64(statement_, index, std::get<int64_t>(parameters[i]))
                                  : sqlite3_bind_text(statement_, index, std::get<std::string>(parameters[i]).data(),
                                                      static_cast<int>(std::get<std::string>(parameters[i]).size()),
                                                      SQLITE_TRANSIENT);
            if (bound != SQLITE_OK) {
                sqlite3_finalize(statement_);
                statement_ = nullptr;
                return;
            }
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int columns() const { return statement_ == nullptr ? 0 : sqlite3_column_count(statement_); }
    int step() { return statement_ == nullptr ? SQLITE_MISUSE : sqlite3_step(statement_); }
    int32_t integer(int column) const { return sqlite3_column_int(statement_, column); }
    std::string text(int column) const
    {
        const unsigned char* text = sqlite3_column_text(statement_, column);
        return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

SqlDatabase::~SqlDatabase()
{
    close();
}

bool SqlDatabase::open(const GP::FilePath& file, int flags)
{
    if ((flags & SQLITE_OPEN_CREATE) == 0 && !file.exists())
        return false;
    return openName(file.text().c_str(), flags);
}

bool SqlDatabase::openInMemory()
{
    return openName(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
}

bool SqlDatabase::openName(const char* name, int flags)
{
    close();
    if (isOpen_)
        return false;
    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(name, &handle, flags, nullptr);
    if (opened != SQLITE_OK || handle == nullptr) {
        sqlite3_close(handle);
        return false;
    }
    // Double-quoted texts are names, never literals: a value can only come in
    // as a bound parameter.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    handle_ = handle;
    isOpen_ = true;
    return true;
}

void SqlDatabase::close()
{
    if (handle_ == nullptr)
        return;
    if (sqlite3_close(handle_) == SQLITE_OK) {
        handle_ = nullptr;
        isOpen_ = false;
    }
}

bool SqlDatabase::execute(std::string_view sql, const SqlParameters& parameters)
{
    if (!isOpen_)
        return false;
    Statement statement(handle_, sql, parameters);
    int result = SQLITE_ROW;
    while (result == SQLITE_ROW)
        result = statement.step();
    return result == SQLITE_DONE;
}

bool SqlDatabase::collectRows(std::string_view sql, const SqlParameters& parameters, int columns,
                              const std::function<void()>& clear, const std::function<void(const Statement&)>& addRow)
{
    if (!isOpen_)
        return false;
    Statement statement(handle_, sql, parameters);
    if (statement.columns() != columns)
        return false;
    clear();
    int result = statement.step();
    while (result == SQLITE_ROW) {
        addRow(statement);
        result = statement.step();
    }
    return result == SQLITE_DONE;
}

bool SqlDatabase::queryInt(std::string_view sql, int32_t& value, const SqlParameters& parameters)
{
    std::vector<int32_t> values;
    if (!collectRows(sql, parameters, 1, [] {}, [&values](const Statement& row) { values.push_back(row.integer(0)); }) ||
        values.size() != 1)
        return false;
    value = values.front();
    return true;
}

bool SqlDatabase::queryStringList(std::string_view sql, std::list<std::string>& rows, const SqlParameters& parameters)
{
    return collectRows(sql, parameters, 1, [&rows] { rows.clear(); },
                       [&rows](const Statement& row) { rows.push_back(row.text(0)); });
}

bool SqlDatabase::queryStrings(std::string_view sql, std::vector<std::string>& rows, const SqlParameters& parameters)
{
    return collectRows(sql, parameters, 1, [&rows] { rows.clear(); },
                       [&rows](const Statement& row) { rows.push_back(row.text(0)); });
}

bool SqlDatabase::queryIntPairs(std::string_view sql, std::vector<std::pair<int32_t, std::string>>& rows,
                                const SqlParameters& parameters)
{
    return collectRows(sql, parameters, 2, [&rows] { rows.clear(); },
                       [&rows](const Statement& row) { rows.emplace_back(row.integer(1), row.text(0)); });
}

bool SqlDatabase::queryRows4(std::string_view sql, std::vector<SqlRow4>& rows, const SqlParameters& parameters)
{
    return collectRows(sql, parameters, 4, [&rows] { rows.clear(); }, [&rows](const Statement& row) {
        rows.push_back({row.integer(3), row.text(2), row.text(1), row.text(0)});
    });
}

} // namespace OV::VT3
