// Holds a number of notes on a Jack server for bench/jack-polyphony: a MIDI
// client whose port is connected to every MIDI input of the client under
// test. Each line on stdin is the number of notes to hold from then on;
// notes beyond it are let go. Every held note is struck again once a period
// (off, then on), the strikes spread evenly over the period, so that a
// sample that does not loop keeps sounding.
//
// usage: jack_note_holder CLIENT [PERIOD_SECONDS]
//
// Note n is key n / 16 on channel n % 16, so that no two notes share a key on
// one channel: 2048 at most. Answers every line with "holding N".

#include "JackTestServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kMaxNotes = 16 * 128;
constexpr uint8_t kVelocity = 100;
const std::string kPort = "notes";

std::vector<uint8_t> noteMessage(int32_t note, bool on)
{
    const auto channel = uint8_t(note % 16);
    const auto key = uint8_t(note / 16);
    return {uint8_t((on ? 0x90 : 0x80) | channel), key, on ? kVelocity : uint8_t(0)};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: jack_note_holder CLIENT [PERIOD_SECONDS]\n");
        return 2;
    }
    const std::string client = argv[1];
    const double period = argc == 3 ? std::atof(argv[2]) : 1.5;
    if (!(period > 0.05)) {
        std::fprintf(stderr, "jack_note_holder: the period must be above 0.05 s\n");
        return 2;
    }
    testing_support::JackMidiSender sender("note-holder");
    if (!sender.isOpen() || sender.addPort(kPort).empty()) {
        std::fprintf(stderr, "jack_note_holder: no Jack server\n");
        return 1;
    }
    const std::vector<std::string> inputs = sender.findPorts("^" + client + ":", true);
    if (inputs.empty()) {
        std::fprintf(stderr, "jack_note_holder: %s has no MIDI input\n", client.c_str());
        return 1;
    }
    for (const std::string& input : inputs)
        if (!sender.connect(kPort, input)) {
            std::fprintf(stderr, "jack_note_holder: cannot connect to %s\n", input.c_str());
            return 1;
        }

    std::mutex mutex;
    int32_t held = 0;
    std::atomic<bool> running{true};
    // Note n is struck again at n / held of the period.
    std::thread striker([&] {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        double last = 0.0;
        while (running.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const double now = std::chrono::duration<double>(Clock::now() - start).count();
            std::lock_guard lock(mutex);
            for (int32_t n = 0; n < held; ++n) {
                const double phase = period * double(n) / double(held);
                // Due when a multiple of the period plus the phase lies in (last, now].
                if (std::floor((now - phase) / period) > std::floor((last - phase) / period)) {
                    sender.send(kPort, noteMessage(n, false));
                    sender.send(kPort, noteMessage(n, true));
                }
            }
            last = now;
        }
    });

    std::string line;
    while (std::getline(std::cin, line)) {
        const int32_t wanted = std::clamp(std::atoi(line.c_str()), 0, kMaxNotes);
        {
            std::lock_guard lock(mutex);
            for (int32_t n = held; n < wanted; ++n)
                sender.send(kPort, noteMessage(n, true));
            for (int32_t n = wanted; n < held; ++n)
                sender.send(kPort, noteMessage(n, false));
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
        sender.send(kPort, noteMessage(n, false));
    sender.waitSent();
    return 0;
}
