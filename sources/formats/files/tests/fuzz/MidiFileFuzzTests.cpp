// Damaged MIDI files: every cut and a seeded run of changed bytes must give a
// read that fails with a reason or a file whose times run forward, and no
// request for more memory than the bytes could fill.

#include "AllocationCounter.h"
#include "formats/files/MidiFile.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes SongBytes()
{
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0};
    const Bytes conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18,
                             0x08, 0x00, 0xFF, 0x06, 0x05, 'v', 'e', 'r', 's', 'e', 0x00, 0xFF, 0x2F, 0x00};
    const Bytes notes = {0x00, 0xFF, 0x03, 0x04, 'l', 'e', 'a', 'd', 0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x3E,
                         0x64, 0x00, 0xF0, 0x02, 0x01, 0xF7, 0x10, 0xB0, 0x40, 0x7F, 0x81, 0x00, 0x80, 0x3C,
                         0x00, 0x00, 0xC2, 0x05, 0x00, 0xE0, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    for (const Bytes* track : {&conductor, &notes}) {
        const auto n = uint32_t(track->size());
        file.insert(file.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        file.insert(file.end(), track->begin(), track->end());
    }
    return file;
}

void ReadDamaged(const Bytes& bytes, const std::string& what)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    OV::MEDIA::MidiFile file;
    testing_support::AllocationScope scope;
    const bool read = file.read(stream);
    EXPECT_LT(scope.largestRequest(), 4096 + bytes.size() * 64) << what;
    if (!read) {
        EXPECT_FALSE(file.error().empty()) << what;
        return;
    }
    size_t messages = 0;
    for (const auto& track : file.tracks) {
        EXPECT_FALSE(track->events.empty()) << what;
        messages += track->events.size();
        for (size_t i = 0; i < track->events.size(); ++i) {
            const auto& time = track->events[i].time;
            EXPECT_TRUE(time.ticks >= 0 && time.ticks < 240000 && time.beats >= 0) << what;
            if (i > 0) {
                EXPECT_GE(time.units(), track->events[i - 1].time.units()) << what;
            }
        }
    }
    // Every message takes at least two bytes of the file.
    EXPECT_LE(messages * 2, bytes.size()) << what;
}

TEST(MidiFileFuzz, EveryCutOfASongFailsWithAReasonOrReadsWhatItHolds)
{
    const Bytes song = SongBytes();
    OV::GP::MemoryStream whole;
    ASSERT_TRUE(whole.openConstBuffer(song.data(), song.size()));
    OV::MEDIA::MidiFile file;
    ASSERT_TRUE(file.read(whole)) << file.error();
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.tracks[0]->events.size(), 6u);
    for (size_t cut = 0; cut < song.size(); ++cut)
        ReadDamaged(Bytes(song.begin(), song.begin() + long(cut)), "cut " + std::to_string(cut));
}

TEST(MidiFileFuzz, ChangedBytesFailWithAReasonOrReadWithinTheFile)
{
    const Bytes song = SongBytes();
    // Every byte set to the values that make lengths absurd, then a seeded run
    // of several bytes changed at once.
    for (size_t at = 0; at < song.size(); ++at)
        for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
            Bytes damaged = song;
            damaged[at] = value;
            ReadDamaged(damaged, "set " + std::to_string(at) + " to " + std::to_string(value));
        }
    std::mt19937 random(0x3D1F);
    std::uniform_int_distribution<size_t> where(0, song.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = song;
        for (int k = 0; k < 1 + round % 6; ++k)
            damaged[where(random)] = uint8_t(value(random));
        ReadDamaged(damaged, "round " + std::to_string(round));
    }
}

} // namespace
