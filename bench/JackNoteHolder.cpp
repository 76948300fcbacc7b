// Holds a number of notes on a Jack server for bench/jack-polyphony: a MIDI
// client with an output port per keyboard ("notes-a", "notes-b", ...). Each
// line on stdin is the number of notes to hold from then on; notes beyond it
// are let go. Every held note is struck again once a period (off, then on),
// the strikes spread evenly over the period, so that a sample that does not
// loop keeps sounding.
//
// usage: jack_note_holder [--ports N] CLIENT|- [PERIOD_SECONDS]
//
// Each port is connected to every MIDI input of CLIENT. With "-" the holder
// connects nothing: the program under test connects the ports itself (as its
// saved MIDI inputs, each on the MIDI port it was given), and notes wait for
// the connection.
//
// Note n is on port n / 2048, key n % 2048 / 16, channel n % 16, so that no
// two notes share a key on one channel of one port: 2048 per port at most.
// Answers every line with "holding N".

#include "JackTestServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kNotesPerPort = 16 * 128;
constexpr int32_t kMostPorts = 4;
constexpr uint8_t kVelocity = 100;

std::string portOf(int32_t port) { return std::string("notes-") + char('a' + port); }

std::vector<uint8_t> noteMessage(int32_t note, bool on)
{
    const auto channel = uint8_t(note % 16);
    const auto key = uint8_t(note % kNotesPerPort / 16);
    return {uint8_t((on ? 0x90 : 0x80) | channel), key, on ? kVelocity : uint8_t(0)};
}

int usage()
{
    std::fprintf(stderr, "usage: jack_note_holder [--ports N] CLIENT|- [PERIOD_SECONDS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int32_t ports = 1;
    int first = 1;
    if (first + 1 < argc && std::strcmp(argv[first], "--ports") == 0) {
        ports = std::atoi(argv[first + 1]);
        first += 2;
        if (ports < 1 || ports > kMostPorts) {
            std::fprintf(stderr, "jack_note_holder: 1 to %d ports\n", kMostPorts);
            return 2;
        }
    }
    if (argc - first < 1 || argc - first > 2 || std::strncmp(argv[first], "--", 2) == 0)
        return usage();
    const std::string client = argv[first];
    const double period = argc - first == 2 ? std::atof(argv[first + 1]) : 1.5;
    if (!(period > 0.05)) {
        std::fprintf(stderr, "jack_note_holder: the period must be above 0.05 s\n");
        return 2;
    }
    testing_support::JackMidiSender sender("note-holder");
    if (!sender.isOpen()) {
        std::fprintf(stderr, "jack_note_holder: no Jack server\n");
        return 1;
    }
    for (int32_t p = 0; p < ports; ++p)
        if (sender.addPort(portOf(p)).empty()) {
            std::fprintf(stderr, "jack_note_holder: Jack refused the port %s\n", portOf(p).c_str());
            return 1;
        }
    if (client != "-") {
        const std::vector<std::string> inputs = sender.findPorts("^" + client + ":", true);
        if (inputs.empty()) {
            std::fprintf(stderr, "jack_note_holder: %s has no MIDI input\n", client.c_str());
            return 1;
        }
        for (int32_t p = 0; p < ports; ++p)
            for (const std::string& input : inputs)
                if (!sender.connect(portOf(p), input)) {
                    std::fprintf(stderr, "jack_note_holder: cannot connect to %s\n", input.c_str());
                    return 1;
                }
    }
    const int32_t mostNotes = kNotesPerPort * ports;
    const auto send = [&](int32_t note, bool on) { sender.send(portOf(note / kNotesPerPort), noteMessage(note, on)); };

    std::mutex mutex;
    int32_t held = 0;
    std::atomic<bool> running{true};
    // Note n is struck again at n / held of the period: the strikes due since
    // the last look are the consecutive steps of period / held in between,
    // found without walking every held note (the holder shares the processor
    // with the program it measures).
    std::thread striker([&] {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        int64_t lastStep = 0;
        int32_t lastHeld = 0;
        while (running.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const double now = std::chrono::duration<double>(Clock::now() - start).count();
            std::lock_guard lock(mutex);
            const auto step = int64_t(std::floor(now / period * double(held)));
            // A new count spaces the strikes anew from now on.
            if (held != lastHeld) {
                lastHeld = held;
                lastStep = step;
                continue;
            }
            for (int64_t s = std::max(lastStep + 1, step - held + 1); s <= step; ++s) {
                const auto note = int32_t(s % held);
                send(note, false);
                send(note, true);
            }
            lastStep = step;
        }
    });

    std::string line;
    while (std::getline(std::cin, line)) {
        const int32_t wanted = std::clamp(std::atoi(line.c_str()), 0, mostNotes);
        {
            std::lock_guard lock(mutex);
            for (int32_t n = held; n < wanted; ++n)
                send(n, true);
            for (int32_t n = wanted; n < held; ++n)
                send(n, false);
            held = wanted;
        }
        sender.waitSent();
        std::printf("holding %d\n", wanted);
        std::fflush(stdout);
    }
    running.store(false);
    striker.join();
    std::lock_guard lock(mutex);
    for (int32_t n = 0; n < held; ++n)
        send(n, false);
    sender.waitSent();
    return 0;
}
