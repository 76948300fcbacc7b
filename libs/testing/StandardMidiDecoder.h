/*
 * Loads the whole file into memory and walks it once with one read position, shared by a bounds
 * check, a big-endian reader and a variable-length reader. The header is read first, then the
 * chunks in file order, and notes of all tracks go into one list. Where a check fails the result
 * is empty, not a partial decode.
 */
#pragma once
// A Standard MIDI File read with nothing of the program's, so that a test of
// a writer does not check it with the reader that shares its slips.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Its notes (a note-on of velocity 0 is an off), its first tempo and track name.
struct FileNote {
    // Counted from the start of the note's own track. Tracks are appended one after another, so
    // the whole list need not be in time order.
    int64_t tick = 0;
    int32_t key = 0;
    bool on = false;
};
struct DecodedMidi {
    int32_t division = 0;
    double tempo = 0.0;
    std::string trackName;
    std::vector<FileNote> notes;
};

inline std::optional<DecodedMidi> DecodeMidi(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    const auto need = [&](size_t n) { return at + n <= b.size(); };
    // Moves the read position without a bounds check, so need() has to come first.
    const auto be = [&](size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) v = (v << 8) | b[at++];
        return v;
    };
    const auto vlq = [&]() -> std::optional<uint32_t> {
        uint32_t v = 0;
        // Seven bits per byte, with the high bit set on all but the last: 0x81 0x48 gives 1 * 128
        // + 72 = 200. A number that goes on past four bytes is refused.
        for (int i = 0; i < 4 && need(1); ++i) {
            const uint8_t c = b[at++];
            v = (v << 7) | (c & 0x7F);
            if ((c & 0x80) == 0) return v;
        }
        return std::nullopt;
    };
    // Covers the tag, the length and the six header bytes read below. A file that cannot be opened
    // reads as empty and ends here.
    if (!need(14) || std::string(b.begin(), b.begin() + 4) != "MThd") return std::nullopt;
    at = 4;
    if (be(4) != 6) return std::nullopt;
    DecodedMidi midi;
    be(2);
    const uint32_t tracks = be(2);
    midi.division = int32_t(be(2));
    for (uint32_t t = 0; t < tracks; ++t) {
        if (!need(8)) return std::nullopt;
        const std::string type(b.begin() + long(at), b.begin() + long(at) + 4);
        at += 4;
        // The length first: `at + be(4)` may read `at` before be moves it.
        const size_t length = be(4);
        const size_t end = at + length;
        if (end > b.size()) return std::nullopt;
        if (type != "MTrk") {
            at = end;
            continue;
        }
        int64_t tick = 0;
        uint8_t status = 0;
        while (at < end) {
            const std::optional<uint32_t> delta = vlq();
            if (!delta || !need(1)) return std::nullopt;
            tick += *delta;
            // Running status: a byte below 0x80 is already data, so it stays unread and the
            // previous status applies again.
            if ((b[at] & 0x80) != 0) status = b[at++];
            if (status == 0xFF) {
                if (!need(1)) return std::nullopt;
                const uint8_t meta = b[at++];
                const std::optional<uint32_t> length = vlq();
                if (!length || !need(*length)) return std::nullopt;
                const size_t next = at + *length;
                // The three bytes are microseconds per quarter note: 500000 gives 60e6 / 500000 =
                // 120 beats per minute.
                if (meta == 0x51 && *length == 3 && midi.tempo == 0.0) midi.tempo = 60e6 / double(be(3));
                if (meta == 0x03 && midi.trackName.empty())
                    midi.trackName.assign(b.begin() + long(at), b.begin() + long(next));
                at = next;
                // Running status does not carry over a meta event, so a data byte straight after
                // one fails the decode.
                status = 0;
            } else if (status == 0xF0 || status == 0xF7) {
                const std::optional<uint32_t> length = vlq();
                if (!length || !need(*length)) return std::nullopt;
                at += *length;
                status = 0;
            } else if (status >= 0x80) {
                const uint8_t kind = status & 0xF0;
                const size_t data = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
                if (!need(data)) return std::nullopt;
                if (kind == 0x90 || kind == 0x80)
                    midi.notes.push_back({tick, b[at], kind == 0x90 && b[at + 1] > 0});
                at += data;
            } else {
                return std::nullopt;
            }
        }
        at = end;
    }
    return midi;
}

} // namespace testing_support
