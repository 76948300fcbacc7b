/*
 * Lays out a small grid file as a byte string, section after section, from fields a test can
 * change first. Bytes() takes the fields as they stand at the call and checks none of them, so a
 * wrong length, tag or mask goes straight into the output.
 */
#pragma once
// Builds "Zero-X Grid" files for the tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ZeroXGridTestFile {
    // Counts the header bytes after this word: 11 tag + 16 + 8 tempo + 8 + 4 mask + 4 reserved =
    // 51.
    uint32_t headerLength = 51;
    std::string tag = "Zero-X Grid";
    uint32_t mask = 3;
    uint32_t reserved = 0;
    double tempo = 120.0;
    std::vector<uint32_t> positions{100, 200, 300};
    std::vector<std::string> names{"a", "bb"};
    bool peaks = true;
    bool hasWavPath = true;
    std::string wavPath = "C:\\Loops\\beat.wav";
    bool extras = false;
    // Covers what follows the length word: three words and 32 filler bytes, 12 + 32 = 44.
    uint32_t extrasLength = 44;
    uint32_t signature1 = 4;
    uint32_t signature2 = 4;

    static void Put32(std::string& out, uint32_t value)
    {
        // Low byte first on any host: 300 goes out as 2C 01 00 00.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    }

    std::string Bytes() const
    {
        std::string out;
        Put32(out, headerLength);
        out += tag;
        out.append(16, '\x11');
        char tempoBytes[8];
        std::memcpy(tempoBytes, &tempo, 8);
        out.append(tempoBytes, 8);
        out.append(8, '\x22');
        Put32(out, mask);
        Put32(out, reserved);
        out += "Positions";
        Put32(out, static_cast<uint32_t>(positions.size()));
        // Stored XORed with the square of the mask: mask 3 gives 9, so 100 is written as 109.
        for (uint32_t p : positions) Put32(out, p ^ (mask * mask));
        out += "Names";
        Put32(out, static_cast<uint32_t>(names.size()));
        for (const std::string& n : names) {
            Put32(out, static_cast<uint32_t>(n.size()));
            out += n;
        }
        if (peaks) {
            out += "Peaks";
            Put32(out, 6);
            out += "\x01\x02\x03\x04\x05\x06";
        }
        if (hasWavPath) {
            out += "Wav Path";
            Put32(out, static_cast<uint32_t>(wavPath.size()));
            out += wavPath;
        }
        if (extras) {
            out += "Extras 1";
            Put32(out, extrasLength);
            Put32(out, 0x33);
            Put32(out, signature1);
            Put32(out, signature2);
            out.append(32, '\x44');
        }
        return out;
    }
};
