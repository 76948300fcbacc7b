// The computer keyboard as a note keyboard: key records as the windowing
// layer makes them from the platform's keys, the word that switches the mode
// on, and the notes that reach an instrument through the host's MIDI input.

#include "ab/tests/EventRecordingInstrument.h"
#include "app/BApp.h"
#include "app/ComputerKeyboardMode.h"
#include "app/tests/HostTestSupport.h"
#include "platform/KeyUsage.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace computer_keyboard_tests {

using ab_testing::EventRecordingInstrument;
using OV::UIA::KeyRecord;
namespace Usage = platform::KeyUsage;

constexpr int32_t kRightBracketUsage = 0x30;
constexpr int32_t kCommaUsage = 0x36;

// Letter usages run on from kA in alphabetical order, so 'Z' gives kA + 25. Only the capitals A to
// Z are valid arguments.
int32_t LetterUsage(char letter) { return Usage::kA + (letter - 'A'); }

// The record of a key as the windowing layer delivers it: its position
// follows the physical key, whatever the layout types there.
KeyRecord Key(int32_t usage, bool shift = false, bool ctrl = false, bool firstPress = true)
{
    // Built on each call, so that Key also works in the plain test at the end, which has no
    // fixture to set anything up.
    OV::UIA::buildKeyTables();
    platform::HeldKeys held;
    held.shift = shift;
    held.ctrl = ctrl;
    const OV::UIA::TranslatedKey translated = OV::UIA::translateKey(usage, false, held);
    // The last field is 1 for the press itself and 0 for the repeats a held key makes.
    return KeyRecord{translated.key, translated.position, uint8_t(firstPress ? 1 : 0)};
}

KeyRecord Letter(char letter, bool shift = false, bool ctrl = false, bool firstPress = true)
{
    return Key(LetterUsage(letter), shift, ctrl, firstPress);
}

struct Note {
    int note;
    int velocity;
    bool operator==(const Note&) const = default;
};

// Lets a failed comparison print its notes readably, as 48/80 for note 48 at velocity 80.
std::ostream& operator<<(std::ostream& out, const Note& n) { return out << n.note << "/" << n.velocity; }

class ComputerKeyboardTest : public app_test::HostTest {
protected:
    void SetUp() override
    {
        recorder_ = OpenHost([](OV::AB::InterfaceHAF* host) { return new EventRecordingInstrument(host); });
        Play(platform::audio::kNullDeviceName);
    }

    // Every note the instrument saw, once the marker note (M with Shift and
    // Ctrl: 35, never played otherwise) sent last has arrived: whatever
    // was sent before it has arrived too.
    std::vector<Note> NotesUpToMarker()
    {
        // Unshifted, M lies eleven semitones above Z's 48, at 59; Shift with Ctrl takes two
        // octaves off, which gives 35.
        EXPECT_TRUE(BApp::PlayComputerKey(host_.get(), Letter('M', true, true), 1));
        // Looking at the last event alone is enough because the marker is sent after everything
        // else. The test for an empty list must come first, as back() on an empty vector is
        // undefined.
        const auto markerSeen = [&] {
            const std::vector<ab_testing::SeenEvent>& seen = recorder_->seen;
            return !seen.empty() && seen.back().event.data1() == 35;
        };
        EXPECT_TRUE(PumpUntil(markerSeen));
        // Nothing here starts the device again, so a test calls this once, after its last key.
        host_->getCurrentDevice().stop();
        std::vector<Note> notes;
        for (const ab_testing::SeenEvent& seen : recorder_->seen) {
            EXPECT_EQ(seen.event.size, 40u);
            EXPECT_EQ(seen.event.kind, OV::AB::MidiEvent::kShortMessage);
            EXPECT_EQ(seen.event.port, 0) << "the default MIDI port: the engine drops events without one";
            // The low byte 0x90 is note-on with channel nibble 0. Releases must pass this check
            // too: they arrive as note-on with velocity 0, not as note-off.
            EXPECT_EQ(seen.event.message >> 16, 0x2090u) << "a channel message: note-on on channel 1";
            // The marker's note is dropped wherever it occurs, so a test that played 35 itself
            // would not see it in the result.
            if (seen.event.data1() != 35)
                notes.push_back({seen.event.data1(), seen.event.data2()});
        }
        return notes;
    }

    EventRecordingInstrument* recorder_ = nullptr;
};

TEST_F(ComputerKeyboardTest, KeysPlayTheirNotesByPosition)
{
    // direction is 1 for a press, 0 for a release and -1 for a repeat. taken is the expected
    // return value, and it can be true with nothing sent: a repeat and the noteless A are both
    // taken, yet neither plays.
    struct Case {
        const char* what;
        KeyRecord key;
        int32_t direction;
        bool taken;
        std::vector<Note> sent;
    };
    // Only key changes; position stays that of the US Z. The case expects 48, so it fails if the
    // note is looked up by the typed letter.
    KeyRecord german = Letter('Z');
    german.key = 'Y'; // a German layout types Y on the key in the place of the US Z
    const Case cases[] = {
        {"Z pressed", Letter('Z'), 1, true, {{48, 80}}},
        {"Z released", Letter('Z'), 0, true, {{48, 0}}},
        {"Q repeated", Letter('Q', false, false, false), -1, true, {}},
        {"comma pressed", Key(kCommaUsage), 1, true, {{60, 80}}},
        {"Shift+] pressed", Key(kRightBracketUsage, true), 1, true, {{103, 80}}},
        {"Shift+Ctrl+Z pressed", Letter('Z', true, true), 1, true, {{24, 80}}},
        {"Z on a German layout", german, 1, true, {{48, 80}}},
        {"Shift+I pressed", Letter('I', true), 1, true, {{96, 80}}},
        {"A released", Letter('A'), 0, true, {}},
        {"Ctrl+A pressed", Letter('A', false, true), 1, false, {}},
        {"Ctrl+Z pressed", Letter('Z', false, true), 1, false, {}},
        {"Return pressed", Key(Usage::kReturn), 1, false, {}},
        {"Space released", Key(Usage::kSpace), 0, false, {}},
    };
    // All cases play into one host, and their notes are compared once, in order, after the marker.
    // A wrong return value is reported under its case's name, a wrong note only in the final list.
    std::vector<Note> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BApp::PlayComputerKey(host_.get(), c.key, c.direction), c.taken);
        expected.insert(expected.end(), c.sent.begin(), c.sent.end());
    }
    EXPECT_FALSE(BApp::PlayComputerKey(nullptr, Letter('Z'), 1)) << "no interface";
    EXPECT_EQ(NotesUpToMarker(), expected);
}

TEST_F(ComputerKeyboardTest, HeldKeyPlaysOneNoteAndItsRelease)
{
    // The word is typed with the host attached, yet the expected list starts with Q's 60: neither
    // its letters nor the last one, which switches the mode on, play a note.
    ComputerKeyboardMode mode;
    for (char letter : std::string(ComputerKeyboardMode::kSwitchWord))
        mode.HandleKeyEvent(OV::UIA::WindowEvent::kKeyDown, Letter(letter), host_.get());
    ASSERT_TRUE(mode.IsOn());
    EXPECT_TRUE(mode.HandleKeyEvent(OV::UIA::WindowEvent::kKeyDown, Letter('Q'), host_.get()));
    // The repeats are taken but add nothing, so Q leaves just 60/80 and 60/0.
    for (int repeat = 0; repeat < 5; ++repeat)
        EXPECT_TRUE(mode.HandleKeyEvent(OV::UIA::WindowEvent::kKeyDown, Letter('Q', false, false, false), host_.get()));
    EXPECT_TRUE(mode.HandleKeyEvent(OV::UIA::WindowEvent::kKeyUp, Letter('Q'), host_.get()));
    // Presses pass alone or with Shift; releases also with Shift and more.
    EXPECT_FALSE(mode.HandleKeyEvent(OV::UIA::WindowEvent::kKeyDown, Letter('W', true, true), host_.get()));
    // This release is sent although its press was refused. Its note follows the modifiers held
    // now: W's 62 less 24 is 38, the 38/0 at the end of the expected list.
    EXPECT_TRUE(mode.HandleKeyEvent(OV::UIA::WindowEvent::kKeyUp, Letter('W', true, true), host_.get()));
    EXPECT_FALSE(mode.HandleKeyEvent(OV::UIA::WindowEvent::kKeyUp, Letter('W', false, true), host_.get()));
    // A text field that has the keyboard keeps the keys.
    OV::UIA::setTextEntryActive(true);
    EXPECT_FALSE(mode.HandleKeyEvent(OV::UIA::WindowEvent::kKeyDown, Letter('E'), host_.get()));
    // The flag is set through a free function, not on mode or the host, so leaving it on could
    // make later tests refuse their keys.
    OV::UIA::setTextEntryActive(false);
    EXPECT_EQ(NotesUpToMarker(), (std::vector<Note>{{60, 80}, {60, 0}, {38, 0}}));
}

TEST_F(ComputerKeyboardTest, NotesHeldWhenTheKeyboardGoesElsewhereEndOnce)
{
    ComputerKeyboardMode mode;
    for (char letter : std::string(ComputerKeyboardMode::kSwitchWord))
        mode.HandleKeyEvent(OV::UIA::WindowEvent::kKeyDown, Letter(letter), host_.get());
    mode.HandleKeyEvent(OV::UIA::WindowEvent::kKeyDown, Letter('Q'), host_.get());
    // Shift raises W two octaves, from 62 to 86. No key-up follows, so this is the one note still
    // held when EndHeldNotes is called.
    mode.HandleKeyEvent(OV::UIA::WindowEvent::kKeyDown, Letter('W', true), host_.get());
    mode.HandleKeyEvent(OV::UIA::WindowEvent::kKeyUp, Letter('Q'), host_.get());
    mode.EndHeldNotes(host_.get());
    // The second call must find nothing left to end; otherwise 86/0 would appear twice. Q, already
    // released, must not be ended again either.
    mode.EndHeldNotes(host_.get());
    EXPECT_EQ(NotesUpToMarker(), (std::vector<Note>{{60, 80}, {86, 80}, {60, 0}, {86, 0}}))
        << "the Shift press ends where it played";
}

TEST(ComputerKeyboardMode, OnlyTheWholeWordSwitchesTheModeOn)
{
    // A run of letters typed with the same modifiers; the defaults describe plain first presses.
    struct Typed {
        std::string letters;
        bool shift = false;
        bool ctrl = false;
        bool firstPress = true;
    };
    struct Case {
        const char* what;
        std::vector<Typed> typing;
        bool on;
    };
    // A wrong letter throws the progress away: after PLAYTYPINH a G does not complete the word. A
    // letter with Ctrl or a repeat neither advances nor resets it: PLAYTYPIN, Ctrl+G, G still
    // switches the mode on, and so does PLAY, three repeated Ys, TYPING.
    const Case cases[] = {
        {"the word", {{"PLAYTYPING"}}, true},
        {"another last letter", {{"PLAYTYPINH"}}, false},
        {"the last letter after a wrong one", {{"PLAYTYPINHG"}}, false},
        {"the word again after a wrong one", {{"PLAYTYPINH"}, {"PLAYTYPING"}}, true},
        {"letters typed with Shift", {{"PLAY"}, {"TYPING", true}}, true},
        {"a letter with Ctrl is no letter of it", {{"PLAYTYPIN"}, {"G", false, true}}, false},
        {"the plain letter after the one with Ctrl", {{"PLAYTYPIN"}, {"G", false, true}, {"G"}}, true},
        {"repeats of a held key count as nothing", {{"PLAY"}, {"YYY", false, false, false}, {"TYPING"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new mode for each case, so that letters from one case cannot count towards the next.
        ComputerKeyboardMode mode;
        // No host is needed, since no case types on after the word is complete. Every key is
        // expected to return false, even the one that switches the mode on, so the word's letters
        // still go where they otherwise would.
        for (const Typed& typed : c.typing)
            for (char letter : typed.letters)
                EXPECT_FALSE(mode.HandleKeyEvent(OV::UIA::WindowEvent::kKeyDown,
                                                 Letter(letter, typed.shift, typed.ctrl, typed.firstPress), nullptr));
        EXPECT_EQ(mode.IsOn(), c.on);
    }
}

} // namespace computer_keyboard_tests
