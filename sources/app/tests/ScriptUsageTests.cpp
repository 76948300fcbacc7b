// The project's scripts as a developer meets them: every one answers --help
// and -h with its usage and does nothing else, and a script whose work
// succeeded ends with 0.

#include "app/tests/AppTestEnvironment.h"
#include "testing/BesideProgram.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace script_usage_tests {

namespace fs = std::filesystem;

// The clone's root: the examples folder is one of its folders.
fs::path SourceRoot() { return app_test::ExamplesFolder().parent_path(); }

// The scripts of a folder: its executable files (a script added later is
// covered without being named here).
std::vector<std::string> ScriptsIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(SourceRoot() / folder))
        if (entry.is_regular_file() && (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none)
            names.push_back(folder + "/" + entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A copy of scripts/ and bench/ in a tree of its own, with every program
// that builds, installs or starts a server replaced by one that notes its
// call and fails: a help that starts any work shows in `called`.
class ScriptTree {
public:
    ScriptTree()
    {
        for (const char* folder : {"scripts", "bench"})
            fs::copy(SourceRoot() / folder, root() / folder, fs::copy_options::recursive);
        fs::create_directories(bin());
        for (const char* tool : {"cmake", "ninja", "make", "apt-get", "sudo", "dpkg-query", "git", "jackd", "Xvfb",
                                 "valgrind", "fluidsynth", "sox", "gcc", "g++", "clang", "clang++", "ctest"}) {
            const fs::path stub = bin() / tool;
            std::ofstream(stub) << "#!/bin/sh\necho " << tool << " \"$@\" >>'" << calls().string() << "'\nexit 1\n";
            fs::permissions(stub, fs::perms::owner_all);
        }
        entriesBefore_ = Entries();
    }

    const fs::path& root() const { return folder_.path(); }
    fs::path bin() const { return root() / "bin"; }
    fs::path calls() const { return root() / "called"; }

    // The exit code, standard output in `output`.
    int Run(const std::string& script, const std::string& argument, std::string& output) const
    {
        std::vector<std::string> environment = testing_support::environmentWith("PATH", bin().string() + ":" + std::getenv("PATH"));
        const fs::path out = root() / "out.txt";
        const int code = testing_support::runToEnd({(root() / script).string(), argument}, environment, out.string());
        output = ReadFile(out);
        fs::remove(out);
        return code;
    }

    std::string Calls() const { return fs::exists(calls()) ? ReadFile(calls()) : std::string(); }
    // What the tree holds now that it did not before (a build folder, say).
    std::vector<std::string> NewEntries() const
    {
        std::vector<std::string> added;
        for (const std::string& entry : Entries())
            if (std::find(entriesBefore_.begin(), entriesBefore_.end(), entry) == entriesBefore_.end())
                added.push_back(entry);
        return added;
    }

private:
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> entries;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root()))
            if (entry.path().filename() != "called" && entry.path().filename() != "__pycache__" &&
                entry.path().parent_path().filename() != "__pycache__")
                entries.push_back(fs::relative(entry.path(), root()).string());
        return entries;
    }

    testing_support::TempFolder folder_;
    std::vector<std::string> entriesBefore_;
};

TEST(ScriptUsage, EveryScriptAnswersHelpWithItsUsageAndStartsNothing)
{
    ScriptTree tree;
    std::vector<std::string> scripts = ScriptsIn("scripts");
    const std::vector<std::string> benches = ScriptsIn("bench");
    scripts.insert(scripts.end(), benches.begin(), benches.end());
    ASSERT_GE(scripts.size(), 10u);
    const std::regex usageLine("(^|\n)usage: ", std::regex::icase);
    for (const std::string& script : scripts) {
        for (const char* option : {"--help", "-h"}) {
            SCOPED_TRACE(script + " " + option);
            std::string output;
            EXPECT_EQ(tree.Run(script, option, output), 0) << output;
            EXPECT_TRUE(std::regex_search(output, usageLine)) << output;
            EXPECT_EQ(tree.Calls(), "") << "work started for a help";
            EXPECT_EQ(tree.NewEntries(), std::vector<std::string>{});
            fs::remove(tree.calls());
        }
    }
}

// The benches that start the program, as a developer runs them with their
// own home: each ends with 0 after printing its figures (the Jack count's
// exit trap stopped the server and the program without taking a child
// already gone for a failure), and the home is as it was, as it would be
// with a home of the bench's own: no settings, no registry database, no
// crash-log folder under its documents.
TEST(ScriptUsage, BenchesThatStartTheProgramPrintTheirFiguresAndLeaveTheHomeAlone)
{
    const std::string program = testing_support::besideProgramText(TESSARO_PROGRAM);
    struct Case {
        std::string bench;
        std::vector<std::string> options;
        std::string figures;
        bool needsJack;
    };
    const std::vector<Case> cases = {
        {"startup-time", {"--tool", program, "--rounds", "1"}, "Tessaro", false},
        {"jack-idle-xruns", {"--tool", program, "--seconds", "1"},
         "late-client xruns in 1 s at 64 frames: server alone ", true},
    };
    const bool haveJack = testing_support::onPath("jackd") && testing_support::onPath("jack_lsp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bench);
        if (c.needsJack && !haveJack) continue;
        testing_support::TempFolder work;
        const fs::path home = work.path() / "home";
        const fs::path temp = work.path() / "temp";
        fs::create_directories(home);
        fs::create_directories(temp);
        const fs::path out = work.path() / "out.txt";
        // The developer's home in HOME alone, no runtime folder the test's
        // run names; never on a display the test process may know of.
        std::vector<std::string> environment;
        for (std::string& entry : testing_support::environmentWith("TMPDIR", temp.string()))
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("XDG_", 0) != 0 && entry.rfind("HOME=", 0) != 0 &&
                entry.rfind("TESSARO_CONFIG_HOME=", 0) != 0 && entry.rfind("PULSE_RUNTIME_PATH=", 0) != 0)
                environment.push_back(std::move(entry));
        environment.push_back("HOME=" + home.string());
        std::vector<std::string> arguments = {(SourceRoot() / "bench" / c.bench).string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const int code = testing_support::runToEnd(arguments, environment, out.string());
        const std::string figures = ReadFile(out);
        EXPECT_NE(figures.find(c.figures), std::string::npos) << figures;
        EXPECT_EQ(code, 0) << figures;
        std::vector<std::string> left;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home))
            left.push_back(fs::relative(entry.path(), home).string());
        EXPECT_EQ(left, std::vector<std::string>{}) << "written into the developer's home";
        EXPECT_TRUE(fs::is_empty(temp)) << "left in the temp folder";
    }
}

} // namespace script_usage_tests
