/*
 * Checks audio blocks and block lists by their visible state: pointers, capacity, layout, channel
 * mask, hints and stored bytes. Most sample checks rest on a ramp whose values tell channel and
 * frame apart, so a sample copied from or to the wrong place shows up. The stored form is checked
 * by writing a block to a memory stream, comparing or patching the bytes, and reading them back
 * into another block. Pointer comparisons show whether a block kept its buffers or got new ones.
 */
#include "ab/AudioBlock.h"

#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using OV::AB::AudioBlock;
using OV::AB::AudioBlockList;
using Bytes = std::vector<uint8_t>;

// Each sample is base + 10 * channel + frame, so with base 100, channel 1 holds 112 at frame 2.
// Values stay distinct between channels only up to 10 frames.
void fillRamp(AudioBlock& block, float base)
{
    for (uint32_t c = 0; c < block.getChannelCount(); ++c)
        for (uint32_t i = 0; i < block.getFrames(); ++i)
            block.getChannel(c)[i] = base + float(c) * 10.0f + float(i);
}

// Returns a copy of the stored bytes, since the stream and its memory end with this call. An order
// of 0 gives big-endian output.
Bytes writeBlock(const AudioBlock& block, int32_t order)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeUpdate, 16, 1.5f));
    stream.setByteOrder(order);
    EXPECT_TRUE(block.write(stream));
    const uint8_t* data = stream.memory().data();
    // The write position, not the size of the memory, marks the end of what the block wrote.
    return Bytes(data, data + stream.memory().position());
}

// Reads straight from the caller's bytes and hands back the result of read(), so tests can expect
// a refusal as well as a success. The order must match the one the bytes were written in.
bool readBlock(AudioBlock& block, const Bytes& bytes, int32_t order = OV::GP::Stream::kNativeOrder)
{
    OV::GP::MemoryStream stream;
    stream.openConstBuffer(bytes.data(), bytes.size());
    stream.setByteOrder(order);
    return block.read(stream);
}

TEST(AudioBlock, ZeroFramesKeepTheChannelsWithoutBuffers)
{
    AudioBlock block;
    block.allocate(3, 0);
    EXPECT_EQ(block.getChannelCount(), 3u);
    EXPECT_TRUE(block.ownsBuffers());
    for (uint32_t c = 0; c < 3; ++c)
        EXPECT_EQ(block.getChannel(c), nullptr);
    // The same block is allocated again without a release, now with frames, so it has to get real
    // buffers this time, aligned to 32 bytes.
    block.allocate(2, 5);
    EXPECT_NE(block.getChannel(1), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.getChannel(1)) % 32, 0u);
}

// Buffers are freed where they were allocated, however far the pointers
// were moved (the address sanitizer checks each free).
TEST(AudioBlock, ReleaseAfterMovingThePointersFreesTheAllocatedAddresses)
{
    AudioBlock block;
    block.allocate(2, 64);
    float* start = block.getChannel(0);
    // Moving on by 16 of 64 frames leaves a capacity of 48: the capacity counts from the moved
    // pointer, not from the start of the buffer.
    block.advance(16);
    EXPECT_EQ(block.getChannel(0), start + 16);
    EXPECT_EQ(block.getOffset(), 16u);
    EXPECT_EQ(block.getCapacity(), 48u);
    block.release();
    EXPECT_EQ(block.getChannelCount(), 0u);
    EXPECT_EQ(block.getChannels(), nullptr);

    // Left with moved pointers on purpose: here the destructor has to free the buffer, not an
    // explicit release().
    AudioBlock destroyed;
    destroyed.allocate(1, 8);
    destroyed.advance(3);

    AudioBlock rewound;
    rewound.allocate(1, 32);
    float* first = rewound.getChannel(0);
    rewound.advance(8);
    // Marked valid after the advance, so that the rewind is what must clear it: a hint for the
    // shorter range says nothing about the frames that come back.
    rewound.hint(0) = {0.0f, true, 0};
    rewound.rewind(8);
    EXPECT_EQ(rewound.getChannel(0), first);
    EXPECT_EQ(rewound.getCapacity(), 32u);
    EXPECT_EQ(rewound.getOffset(), 0u);
    EXPECT_FALSE(rewound.hint(0).valid);
}

TEST(AudioBlock, ChannelMaskCovers512Channels)
{
    AudioBlock block;
    block.setChannelEnabled(511, false);
    EXPECT_FALSE(block.isChannelEnabled(511));
    EXPECT_TRUE(block.isChannelEnabled(510));
    block.setChannelEnabled(511, true);
    EXPECT_TRUE(block.isChannelEnabled(511));
    // Channel 511 is the last one the mask holds, so 512 is the first index to be refused.
    EXPECT_THROW(block.setChannelEnabled(512, false), std::out_of_range);
}

TEST(AudioBlock, LayoutCodesCountsAndLabels)
{
    // Indexed by channel count. Four channels give code 5 because code 4 is a second three-channel
    // layout, and nine channels, which have no layout, give 255.
    const uint32_t codes[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 255};
    for (uint32_t channels = 0; channels < 10; ++channels)
        EXPECT_EQ(OV::AB::layoutForChannelCount(channels), codes[channels]) << channels;
    // Indexed by layout code. Codes 3 and 4 both have three channels, so the count alone can't
    // bring back code 4; code 10 still counts eight.
    const uint32_t counts[] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 8};
    for (uint32_t code = 0; code < 11; ++code)
        EXPECT_EQ(OV::AB::layoutChannelCount(code), counts[code]) << code;

    // Row n holds the labels of layout code n. Rows 3 and 4 differ only in the third channel.
    const std::vector<std::vector<std::string>> labels = {
        {},
        {"C"},
        {"L", "R"},
        {"L", "R", "Cs"},
        {"L", "R", "C"},
        {"L", "R", "Ls", "Rs"},
        {"L", "R", "C", "Ls", "Rs"},
        {"L", "R", "C", "LFE", "Ls", "Rs"},
        {"L", "R", "C", "LFE", "Ls", "Rs", "Cs"},
        {"L", "R", "C", "LFE", "Ls", "Rs", "Lc", "Rc"},
    };
    for (uint32_t code = 0; code < 12; ++code)
        for (uint32_t channel = 0; channel < 9; ++channel) {
            // Codes 10 and 11 share the row of code 9.
            const auto& row = labels[std::min(code, 9u)];
            // A channel past the end of its row is expected as a question mark, which covers all
            // of layout 0 and channel 8 of every layout.
            const std::string expected = channel < row.size() ? row[channel] : "?";
            EXPECT_EQ(OV::AB::layoutChannelLabel(code, channel), expected) << code << " " << channel;
        }

    AudioBlock block;
    block.resize(4, 16);
    EXPECT_EQ(block.getLayout(), 5u);
    block.resize(3, 8); // fewer channels fit: nothing changes but the frames
    EXPECT_EQ(block.getChannelCount(), 4u);
    EXPECT_EQ(block.getLayout(), 5u);
    EXPECT_EQ(block.getFrames(), 8u);
}

// The stored form: version 1, frames, channels, then each channel's samples.
TEST(AudioBlock, WritesTheStoredFormInEitherByteOrder)
{
    AudioBlock block;
    block.allocate(2, 2);
    block.getChannel(0)[0] = 1.0f;  // 0x3F800000
    block.getChannel(0)[1] = -2.0f; // 0xC0000000
    block.getChannel(1)[0] = 0.5f;  // 0x3F000000
    block.getChannel(1)[1] = 0.0f;
    // Three 4-byte header words come first, then channel 0 as a whole before channel 1: 12 + 2 * 2
    // * 4 = 28 bytes. The samples aren't interleaved.
    const Bytes little = {1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0,
                          0x00, 0x00, 0x00, 0x3F, 0, 0, 0, 0};
    EXPECT_EQ(writeBlock(block, OV::GP::Stream::kNativeOrder), little);
    const Bytes big = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
                       0x3F, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(writeBlock(block, 0), big);

    // Read into a block of more channels: it comes out with the stored two.
    AudioBlock read;
    // Larger than the stored block in both directions, so both counts have to come from the
    // stream.
    read.allocate(4, 8);
    ASSERT_TRUE(readBlock(read, big, 0));
    EXPECT_EQ(read.getChannelCount(), 2u);
    EXPECT_EQ(read.getFrames(), 2u);
    EXPECT_EQ(read.getLayout(), 2u);
    EXPECT_EQ(read.getChannel(0)[1], -2.0f);
    EXPECT_EQ(read.getChannel(1)[0], 0.5f);
    // Writing the block again in the other order shows that the read turned the bytes into native
    // values.
    EXPECT_EQ(writeBlock(read, OV::GP::Stream::kNativeOrder), little);
}

// Whatever the stream claims, nothing is allocated or changed before the
// claim is checked against the bytes there are; the hints end cleared.
TEST(AudioBlock, RefusesBadStoredBlocksAndKeepsItsBuffers)
{
    AudioBlock source;
    source.allocate(2, 3);
    fillRamp(source, 1.0f);
    // 12 header bytes and 2 * 3 samples of 4 bytes make 36, which the cases below damage one at a
    // time.
    const Bytes good = writeBlock(source, OV::GP::Stream::kNativeOrder);

    // Overwrites one header word of a copy: offset 0 is the version, 4 the frames and 8 the
    // channels. The value goes in with native byte order, as the good bytes were written.
    auto patched = [&](size_t at, uint32_t value) {
        Bytes bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // 0x40000000 frames of 4 bytes make 2^32 for one channel, which a 32-bit size would turn into
    // 0 and let pass. 512 channels is a count the mask can hold, so that case must fail on the
    // bytes: 512 * 3 * 4 = 6144 are claimed and 24 are there.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"version 2", patched(0, 2)},
        {"version 0", patched(0, 0)},
        {"513 channels", patched(8, 513)},
        {"more frames than bytes", patched(4, 0x40000000)},
        {"more channels than bytes", patched(8, 512)},
        {"cut in the samples", Bytes(good.begin(), good.end() - 1)},
        {"cut in the header", Bytes(good.begin(), good.begin() + 6)},
        {"empty", Bytes()},
    };
    for (const auto& [name, bytes] : cases) {
        // A new target for each case, so that one refusal can't hide what the next one changes.
        AudioBlock target;
        target.allocate(2, 3);
        fillRamp(target, 100.0f);
        target.hint(1) = {0.0f, true, 0};
        float* before = target.getChannel(0);
        EXPECT_FALSE(readBlock(target, bytes)) << name;
        EXPECT_FALSE(target.hint(1).valid) << name;
        EXPECT_EQ(target.getChannel(0), before) << name;
        EXPECT_EQ(target.getChannelCount(), 2u) << name;
        // 100 + 10 + 2 is the last sample of the ramp, so a partial read would most likely show
        // here or in the pointer.
        EXPECT_EQ(target.getChannel(1)[2], 112.0f) << name;
    }
    AudioBlock target;
    // The undamaged bytes must load, or the refusals above would prove nothing; 1 + 10 + 2 gives
    // 13.
    ASSERT_TRUE(readBlock(target, good));
    EXPECT_EQ(target.getChannel(1)[2], 13.0f);
}

TEST(AudioBlock, AttachedBuffersKeepTheMaskOnlyWhenAsked)
{
    float left[8] = {};
    float right[8] = {};
    float* buffers[2] = {left, right};
    AudioBlock block;
    block.allocate(2, 4);
    block.setChannelEnabled(1, false);
    block.setNoSignal(true);
    // The last argument keeps both the mask and the no-signal mark of the block's earlier, owned
    // buffers. With no signal the block counts as not usable even though its buffers are there.
    block.attachBuffers(2, 8, buffers, true);
    EXPECT_FALSE(block.ownsBuffers());
    EXPECT_EQ(block.getChannel(1), right);
    EXPECT_EQ(block.getCapacity(), 8u);
    EXPECT_FALSE(block.isChannelEnabled(1));
    EXPECT_TRUE(block.hasNoSignal());
    EXPECT_FALSE(block.isUsable());
    // Attaching the same buffers without keeping resets both: channel 1 is enabled again and the
    // block is usable.
    block.attachBuffers(2, 8, buffers, false);
    EXPECT_TRUE(block.isChannelEnabled(1));
    EXPECT_TRUE(block.isUsable());
    block.release(); // the caller's buffers stay the caller's
    EXPECT_EQ(block.getChannels(), nullptr);
}

TEST(AudioBlock, CopiesSamplesHintsMaskAndMarkersWithinBothBuffers)
{
    AudioBlock source;
    source.allocate(2, 8);
    fillRamp(source, 0.0f);
    // Channel 300 lies far beyond the two channels, so finding it disabled in the target shows
    // that the mask is copied whole.
    source.setChannelEnabled(300, false);
    source.hint(1) = {0.25f, true, 0};
    source.getMarkers().frameTime = 12.5;
    source.getMarkers().entries[0] = {3, 7};

    AudioBlock target;
    target.allocate(3, 6);
    fillRamp(target, 100.0f);
    // Target frame 2 takes source frame 1. The source has 7 frames left and the target 4, so
    // frames 2 to 5 are written, and frame 5 of channel 1 gets source frame 4: 10 + 4 = 14.
    target.copyFrom(source, 2, 1, 100); // cut to the 4 frames left in the target
    EXPECT_EQ(target.getChannel(0)[1], 101.0f);
    EXPECT_EQ(target.getChannel(0)[2], 1.0f);
    EXPECT_EQ(target.getChannel(1)[5], 14.0f);
    EXPECT_EQ(target.getChannel(2)[2], 122.0f); // no source channel
    EXPECT_TRUE(target.hint(1).valid);
    EXPECT_EQ(target.hint(1).value, 0.25f);
    EXPECT_FALSE(target.isChannelEnabled(300));
    EXPECT_EQ(target.getMarkers().frameTime, 12.5);
    EXPECT_EQ(target.getMarkers().entries[0].value, 7);

    AudioBlock silent;
    silent.allocate(2, 8);
    silent.setNoSignal(true);
    // A source without signal leaves the target's samples alone, so frame 0 still holds its ramp
    // value.
    target.copyFrom(silent, 0, 0, 4);
    EXPECT_EQ(target.getChannel(0)[0], 100.0f);
}

// Blocks that wrapped device buffers come out with buffers of their own, the
// same channels, a layout from the count and every channel enabled.
TEST(AudioBlockList, ResizeFramesGivesWrappedBlocksTheirOwnBuffers)
{
    float device[4][16] = {};
    float* buffers[4] = {device[0], device[1], device[2], device[3]};
    AudioBlockList list;
    AudioBlock* wrapped = list.add(std::make_unique<AudioBlock>());
    wrapped->attachBuffers(3, 16, buffers, false);
    wrapped->setChannelEnabled(2, false);
    // Layout 4 also has three channels, so getting 3 afterwards shows that the layout was worked
    // out again from the count.
    wrapped->setLayout(4);
    AudioBlock* owning = list.add(std::make_unique<AudioBlock>());
    owning->allocate(2, 64);
    owning->setChannelEnabled(0, false);
    float* kept = owning->getChannel(0);

    // The wrapped block has room for 16 frames and the owning one for 64, so only the first needs
    // new buffers.
    list.resizeFrames(32);
    EXPECT_EQ(list.capacity, 32u);
    EXPECT_EQ(list.frames, 32u);
    EXPECT_TRUE(wrapped->ownsBuffers());
    EXPECT_EQ(wrapped->getChannelCount(), 3u);
    EXPECT_EQ(wrapped->getLayout(), 3u);
    EXPECT_TRUE(wrapped->isChannelEnabled(2));
    EXPECT_EQ(wrapped->getFrames(), 32u);
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_NE(wrapped->getChannel(c), buffers[c]);
        EXPECT_NE(wrapped->getChannel(c), nullptr);
    }
    // A block with room keeps its buffers and its mask.
    EXPECT_EQ(owning->getChannel(0), kept);
    EXPECT_FALSE(owning->isChannelEnabled(0));
    EXPECT_EQ(owning->getFrames(), 32u);

    // Now 128 is more than the owning block's 64, so it has to grow, keeping its two channels.
    list.resizeFrames(128);
    EXPECT_EQ(owning->getCapacity(), 128u);
    EXPECT_EQ(owning->getChannelCount(), 2u);
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.capacity, 0u);
}

} // namespace
