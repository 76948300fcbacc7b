// Opens a database and holds it until SIGTERM, as a first running instance.
// Arguments: the database file, then the file to write once the database is open.

#include "tslibs/attributedb/Database.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onTerm(int) { stopRequested = 1; }
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    std::signal(SIGTERM, onTerm);
    bool isNew = false;
    if (!OV::DB::initialize("Tessaro", argv[1], {}, {}, isNew))
        return 1;
    const bool readOnly = OV::DB::Database::instance().isReadOnly();
    {
        const std::string temporary = std::string(argv[2]) + ".part";
        std::ofstream(temporary) << (readOnly ? "read-only" : "writable") << "\n";
        std::filesystem::rename(temporary, argv[2]);
    }
    sigset_t waiting;
    sigemptyset(&waiting);
    while (!stopRequested)
        sigsuspend(&waiting);
    OV::DB::shutdown();
    return 0;
}
