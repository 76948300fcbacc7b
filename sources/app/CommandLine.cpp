/*
 * Turns the words of a command line into one CommandLine value and makes the help and version
 * texts. Parse walks the words once, left to right; an option with a value of its own steps the
 * index past it, so that value is never read as an option or a file. The first error ends the walk
 * and comes back as kWrong with its message. Devices, outputs and libraries are not looked up
 * here: their names and numbers go to the caller as given.
 */
#include "app/CommandLine.h"

#include "app/BApp.h"
#include "formats/files/BinPatchHeader.h"
#include "usagedata/ProductLabel.h"

#include <fmt/core.h>

// A repeated option overwrites the earlier one: --follow midi --follow none gives kNone. The same
// holds for the action, which --help, --version, --list-devices and --pack-library share. The walk
// goes on after them, so a bad word further on still gives kWrong.
CommandLine CommandLine::Parse(int argc, const char* const* argv, std::string_view fileWhenNoneNamed)
{
    CommandLine line;
    // Marks line itself and returns a copy, so a failing branch leaves Parse in one statement.
    // Fields set before the error keep their values, and the file fallback at the end is not
    // reached.
    const auto wrong = [&line](std::string error) {
        line.action = Action::kWrong;
        line.error = std::move(error);
        return line;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--help" || word == "-h") {
            line.action = Action::kHelp;
        } else if (word == "--version") {
            line.action = Action::kVersion;
        } else if (word == "--list-devices") {
            line.action = Action::kListDevices;
        } else if (word == "--device" || word.starts_with("--device=")) {
            // Has to come before ++i: after the last word argv holds a null pointer, from which no
            // string can be made. Otherwise the next word is the value whatever it looks like, so
            // --device --help asks for a device named "--help".
            if (word == "--device" && i + 1 == argc)
                return wrong("--device needs the name of a device or driver");
            // The 9 is the length of "--device=" with its equals sign; the other options cut off
            // their own prefix lengths in the same way.
            line.device = word == "--device" ? argv[++i] : std::string(word.substr(9));
            // An empty name would mean the saved choice, as if the option had not been given.
            if (line.device.empty())
                return wrong("--device needs the name of a device or driver");
        } else if (word == "--follow" || word.starts_with("--follow=")) {
            if (word == "--follow" && i + 1 == argc)
                return wrong("--follow needs midi, link or none");
            const std::string_view clock = word == "--follow" ? std::string_view(argv[++i]) : word.substr(9);
            if (clock == "midi")
                line.follow = Follow::kMidiClock;
            else if (clock == "link")
                line.follow = Follow::kLink;
            else if (clock == "none")
                line.follow = Follow::kNone;
            else
                return wrong(fmt::format("--follow takes midi, link or none, not {}", clock));
        } else if (word == "--midi-out" || word.starts_with("--midi-out=")) {
            if (word == "--midi-out" && i + 1 == argc)
                return wrong("--midi-out needs the name of a MIDI output");
            line.midiOut = word == "--midi-out" ? argv[++i] : std::string(word.substr(11));
            if (line.midiOut.empty())
                return wrong("--midi-out needs the name of a MIDI output");
        } else if (word == "--add-library" || word.starts_with("--add-library=")) {
            if (word == "--add-library" && i + 1 == argc)
                return wrong("--add-library needs the number of an installed library");
            const std::string_view number = word == "--add-library" ? std::string_view(argv[++i]) : word.substr(14);
            uint32_t value = 0;
            // The limit of three digits is also what keeps the number at 999 or below. Leading
            // zeros count towards it: 042 gives 42, but 0042 is refused.
            bool digits = !number.empty() && number.size() <= 3;
            for (const char c : number) {
                // Once false, digits stays false, so whatever a letter adds to value is thrown
                // away; the unsigned arithmetic can only wrap. 412 builds up as 4, 41, 412.
                digits = digits && c >= '0' && c <= '9';
                value = value * 10 + static_cast<uint32_t>(c - '0');
            }
            if (!digits || value < 10)
                return wrong(fmt::format("--add-library takes a library number from 10 to 999, not {}", number));
            line.addLibrary = value;
        } else if (word == "--pack-library") {
            // Three words must follow: with the option at i = 1 the last is argv[4], so argc must
            // be at least 5. There is no form with an equals sign; --pack-library=X ends as an
            // unknown option.
            if (i + 3 >= argc)
                return wrong("--pack-library needs the source library folder, the destination folder and the "
                             "library's name");
            line.action = Action::kPackLibrary;
            line.packSource = argv[++i];
            line.packDestination = argv[++i];
            line.packLibraryName = argv[++i];
        } else if (word == "--monolith-name") {
            if (i + 1 == argc)
                return wrong("--monolith-name needs the base name of the sample monoliths");
            // Only stored: it does not ask for packing by itself, and may stand before or after
            // --pack-library.
            line.packMonolithName = argv[++i];
        } else if (word == "--clock-out" || word == "--no-clock-out") {
            line.clockOut = word == "--clock-out" ? ClockOut::kOn : ClockOut::kOff;
        } else if (word.size() > 1 && word.starts_with("-")) {
            // Must stay behind the tests for the known options. A lone "-" passes the size test
            // and is taken as a file name.
            return wrong(fmt::format("unknown option {}", word));
        } else if (!line.file.empty()) {
            return wrong("only one file can be opened");
        } else {
            line.file = word;
        }
    }
    // Done for every action, not only kPlay, so a file in the result does not mean that playing
    // was asked for.
    if (line.file.empty())
        line.file = fileWhenNoneNamed;
    // A request for help or the version answers whatever else is on the line.
    return line;
}

std::string CommandLine::Usage(std::string_view program)
{
    // {1} is as many spaces as the program name has characters, which lines the further usage
    // lines up under the first. The whole text is a format pattern, so a literal brace in it must
    // be doubled.
    return fmt::format(
        "usage: {0} [--device NAME] [--follow midi|link|none] [--midi-out NAME]\n"
        "       {1} [--clock-out | --no-clock-out] [--add-library NUMBER]\n"
        "       {1} [INSTRUMENT-OR-MULTI]\n"
        "       {0} [--pack-library SOURCE DESTINATION NAME] [--monolith-name NAME]\n"
        "       {0} --list-devices | --version | --help\n"
        "\n"
        "Plays the instrument or multi (.qzi, .qzm, .qzb, .qzg; a snapshot .qzsn with\n"
        "its instrument) from MIDI on the audio device chosen last time; Ctrl-C (or\n"
        "SIGTERM) quits and saves the settings, a second Ctrl-C quits at once without\n"
        "saving.\n"
        "\n"
        "  --device NAME    play on this audio device and keep it for the next starts.\n"
        "                   NAME is a device name, a device key \"<driver> <device>\"\n"
        "                   or a driver name (its first device that starts), as\n"
        "                   --list-devices shows them. A device saved by an earlier\n"
        "                   run opens before a running Jack server: --device chooses\n"
        "                   the Jack device (or any other) instead.\n"
        "  --follow midi    follow the MIDI clock that comes in (tempo, start, stop,\n"
        "                   song position), from now on until --follow none.\n"
        "  --follow link    join the Ableton Link session on the network and follow\n"
        "                   its tempo and beat (this run only).\n"
        "  --follow none    run on the program's own tempo again.\n"
        "                   The Jack transport is followed or led by choosing the\n"
        "                   Jack device \"Slave timeline synchronization\" or\n"
        "                   \"Timebase master (try, fallback: slave)\" with --device;\n"
        "                   these two do not go with --follow midi.\n"
        "  --midi-out NAME  send MIDI to this MIDI output (the MIDI clock, and what\n"
        "                   the instrument plays out) and keep it for the next\n"
        "                   starts. NAME is an output as --list-devices shows it;\n"
        "                   a port of another Jack client is \"client:port\".\n"
        "  --clock-out      send MIDI clock to the MIDI outputs as the master: 24\n"
        "                   clocks a beat at the rack's tempo, with song position,\n"
        "                   start and stop as the transport moves; from now on\n"
        "                   until --no-clock-out. While the program follows a\n"
        "                   clock (--follow, a Jack transport device) it sends none.\n"
        "  --no-clock-out   send no MIDI clock, from now on.\n"
        "  --add-library NUMBER\n"
        "                   add the installed library with this number (10 to 999,\n"
        "                   as its installer registered it) to the libraries tab,\n"
        "                   or bring it back when it was removed from there.\n"
        "  --pack-library SOURCE DESTINATION NAME\n"
        "                   pack the library folder SOURCE (its Instruments, Samples\n"
        "                   and Resources) into the folder DESTINATION, outside it:\n"
        "                   the instruments saved again, their samples in the sample\n"
        "                   monoliths NAME_0.qzx, NAME_1.qzx ... (or those of\n"
        "                   --monolith-name) and the resources in NAME_RC.qzr; then\n"
        "                   end, 0 when everything was packed.\n"
        "  --list-devices   list the audio and MIDI devices and which are saved,\n"
        "                   without playing.\n"
        "  --version        print the version.\n"
        "  --help, -h       print this help.\n",
        program, std::string(program.size(), ' '));
}

std::string CommandLine::VersionText()
{
    // The three numbers sit in the upper three bytes, highest first, and the lowest byte is not
    // shown: 0x06060000 and 0x06060001 both give 6.6.0.
    const uint32_t packed = GetAppVersionPacked();
    return ProductNameWithVersion(fmt::format("{}.{}.{}", packed >> 24, (packed >> 16) & 0xFF, (packed >> 8) & 0xFF));
}
