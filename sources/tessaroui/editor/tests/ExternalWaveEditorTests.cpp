// The external wave editor's session: it lasts while the editor runs, and
// ends with whether the file changed; a time-out ends the wait for an
// editor that never ends.

#include "tessaroui/editor/ExternalWaveEditor.h"

#include "testing/FifoLine.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {


// The fixture plays the external editor with a shell script that blocks on a FIFO, so the test
// decides when the editor ends. released_ tells TearDown whether a script may still be waiting.
class ExternalWaveEditorTest : public testing::Test {
protected:
    void SetUp() override
    {
        fifo_ = (folder_.path() / "go").string();
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        file_ = (folder_.path() / "take.wav").string();
        std::ofstream(file_) << "old";
    }
    void TearDown() override
    {
        // After a failed ASSERT the script may still be blocked on the FIFO; this line lets it run
        // to its end.
        if (!released_) testing_support::sendFifoLine(fifo_, 1);
    }
    // An editor that waits for the test's line, then runs `then` on the file.
    std::string Editor(const std::string& then)
    {
        const std::string script = (folder_.path() / "editor.sh").string();
        // Opening the FIFO for reading blocks the shell until a writer comes, so `then` runs after
        // Release and not before. It finds the wave file as $1.
        std::ofstream(script) << "#!/bin/sh\nread line < '" << fifo_ << "'\n" << then << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        return script;
    }
    void Release()
    {
        testing_support::sendFifoLine(fifo_);
        released_ = true;
    }
    // Ticks until the session ends, each after a short pause; its end.
    static ExternalWaveEditor::State Outcome(ExternalWaveEditor& session)
    {
        ExternalWaveEditor::State state = ExternalWaveEditor::State::kRunning;
        // The bound keeps a hung editor from hanging the test: 4000 passes with 5 ms between them
        // are about 20 seconds, after which kRunning is returned and the caller's comparison
        // fails.
        for (int32_t pass = 0; pass < 4000 && state == ExternalWaveEditor::State::kRunning; ++pass) {
            state = session.Tick();
            if (state == ExternalWaveEditor::State::kRunning) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return state;
    }

    testing_support::TempFolder folder_;
    std::string fifo_;
    std::string file_;
    bool released_ = false;
};

TEST_F(ExternalWaveEditorTest, TheSessionEndsWithTheEditorAndTellsWhetherTheFileChanged)
{
    const struct {
        const char* then;
        ExternalWaveEditor::State outcome;
    } cases[] = {{"printf 'new take' > \"$1\"", ExternalWaveEditor::State::kChanged},
                 {"true", ExternalWaveEditor::State::kUnchanged},
                 {"rm \"$1\"", ExternalWaveEditor::State::kChanged}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.then);
        ExternalWaveEditor session;
        // Written once: a shell reads its script while it runs.
        const std::string editor = Editor(c.then);
        ASSERT_TRUE(session.Start(editor, file_));
        EXPECT_FALSE(session.Start(editor, file_)) << "one at a time";
        // The script cannot get past its read before Release, so these ticks find it running on a
        // slow or a fast machine.
        for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(session.Tick(), ExternalWaveEditor::State::kRunning);
        Release();
        EXPECT_EQ(Outcome(session), c.outcome);
        // The outcome is reported by one Tick; the next one is idle again.
        EXPECT_EQ(session.Tick(), ExternalWaveEditor::State::kIdle);
        EXPECT_FALSE(session.IsRunning());
        // In the next round TearDown must again free a script if an ASSERT leaves the loop, and
        // the file needs its old content back after being rewritten or removed.
        released_ = false;
        std::ofstream(file_) << "old";
    }
    released_ = true;
}

TEST_F(ExternalWaveEditorTest, ATimeOutEndsTheWaitForAnEditorThatNeverEnds)
{
    ExternalWaveEditor session(3);
    ASSERT_TRUE(session.Start(Editor("true"), file_));
    EXPECT_EQ(session.Tick(), ExternalWaveEditor::State::kRunning);
    EXPECT_EQ(session.Tick(), ExternalWaveEditor::State::kRunning);
    EXPECT_EQ(session.Tick(), ExternalWaveEditor::State::kUnchanged) << "the third tick ends the wait";
    EXPECT_FALSE(session.IsRunning());
    // The session has stopped waiting, but the shell may still sit at the FIFO; this lets it
    // finish.
    Release();
}

TEST_F(ExternalWaveEditorTest, AnEditorNamedWithoutItsFullPathIsNotStarted)
{
    ExternalWaveEditor session;
    EXPECT_FALSE(session.Start("sh", file_));
    EXPECT_FALSE(session.Start((folder_.path() / "missing").string(), file_));
    EXPECT_EQ(session.Tick(), ExternalWaveEditor::State::kIdle);
    // Neither Start ran a script, so TearDown has nobody to send a line to.
    released_ = true;
}

} // namespace
