// Starts the database as the program does and adds items the way a large
// scan does, committing after every given number, so that a test can kill it
// at a point of its choice. Arguments: the descriptor it reports on, the one
// it waits on, the items per commit. After each report ("opened 0", "adding
// N" halfway through a batch, "committed N") it waits for one byte before it
// goes on; the end of that pipe closes the database and ends it.

#include "tessaroui/database/DatabaseStartup.h"
#include "tslibs/attributedb/Database.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

int reportDescriptor = -1;
int goDescriptor = -1;

// False when the test has closed its end.
bool reportAndWait(const char* step, int64_t items)
{
    const std::string line = std::string(step) + " " + std::to_string(items) + "\n";
    if (::write(reportDescriptor, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return false;
    char go = 0;
    return ::read(goDescriptor, &go, 1) == 1;
}

void addItem(int64_t number)
{
    OV::DB::Database& db = OV::DB::Database::instance();
    const std::string name = "Sound " + std::to_string(number);
    const int32_t item = db.updateFileItem("/sounds/scan/" + name + ".qzi", nullptr);
    db.setItemString(item, OV::DB::kKeyName, name);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    reportDescriptor = std::atoi(argv[1]);
    goDescriptor = std::atoi(argv[2]);
    const int64_t perCommit = std::atoll(argv[3]);
    if (perCommit < 2)
        return 2;
    SetDatabaseNoticeHandler([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
    InitDatabase(false);
    if (!IsDatabaseReady() || IsDatabaseReadOnly())
        return 1;
    int64_t added = 0;
    bool going = reportAndWait("opened", added);
    while (going) {
        while (added % perCommit < perCommit / 2)
            addItem(added++);
        if (!reportAndWait("adding", added))
            break;
        do
            addItem(added++);
        while (added % perCommit != 0);
        CommitDatabaseIfReady();
        going = reportAndWait("committed", added);
    }
    ReleaseDatabase();
    return 0;
}
