#pragma once
// The program's command line: at most one instrument or multi to open, and
// the options that print something or choose the audio device.

#include <string>
#include <string_view>

struct CommandLine {
    enum class Action { kPlay, kHelp, kVersion, kListDevices, kPackLibrary, kWrong };
    // --follow: whose tempo and song position the program follows.
    enum class Follow { kSaved, kNone, kMidiClock, kLink };
    // --clock-out, --no-clock-out: whether MIDI clock goes to the MIDI outputs.
    enum class ClockOut { kSaved, kOn, kOff };

    Action action = Action::kPlay;
    std::string file;   // empty: none
    std::string device; // --device NAME; empty: the saved choice
    Follow follow = Follow::kSaved;
    std::string midiOut; // --midi-out NAME; empty: the saved outputs
    ClockOut clockOut = ClockOut::kSaved;
    // --add-library NUMBER: the installed library with this number (10 to 999)
    // joins the libraries tab; 0 when not asked.
    uint32_t addLibrary = 0;
    // --pack-library SOURCE DESTINATION NAME [--monolith-name NAME]: the
    // library folder packed into the destination, then the program ends.
    std::string packSource;
    std::string packDestination;
    std::string packLibraryName;
    std::string packMonolithName;
    std::string error;  // what is wrong with the line (kWrong)

    // Where a line that names no instrument or multi finds the one to play
    // (scripts/run names the example piano there): only the program knows
    // which of its words are options' values.
    static constexpr const char* kFileWhenNoneNamedVariable = "TESSARO_FILE_WHEN_NONE_NAMED";

    // `fileWhenNoneNamed` is played when the line names no file.
    static CommandLine Parse(int argc, const char* const* argv, std::string_view fileWhenNoneNamed = {});
    // The --help text: every option.
    static std::string Usage(std::string_view program);
    // "Tessaro 6.6.0": the version the program writes into its files.
    static std::string VersionText();
};
