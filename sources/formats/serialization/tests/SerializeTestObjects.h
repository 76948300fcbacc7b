/*
 * Supplies test data and byte helpers for chunk serialisation tests. Node holds leaves singly, in
 * a vector and in fixed slots, and holds further nodes, so writing one runs the plain, counted,
 * masked and nested forms together. MakeSampleNode fills a node, WriteBytes turns a write call
 * into a byte vector, and ReadStream gives such bytes back as a stream; operator== then tells
 * whether the round trip kept the contents. The records carry no field names, so the read and
 * write methods of a type must handle the fields in the same order.
 */
#pragma once
// Small serialisable objects that use every field helper, for the chunk tests.

#include "formats/serialization/BSerError.h"
#include "formats/serialization/BSerializableStructured.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/MemoryStream.h"
#include "memory/BPoolString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sertest {

using Bytes = std::vector<uint8_t>;

// A plain object: version 1 had no name.
class Leaf : public SER::BSerializable {
public:
    static constexpr uint16_t kChunkId = 20;
    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return 2; }

    void OnBeforeRead(PatchStreamContext*) override { ++beforeRead; }
    void OnAfterRead(uint16_t version, PatchStreamContext*) override { afterReadVersion = version; }
    void OnBeforeWrite(PatchStreamContext*) override { ++beforeWrite; }
    void OnAfterWrite(PatchStreamContext*) override { ++afterWrite; }

    void Read(OV::GP::Stream& s, uint16_t version, PatchStreamContext*) override
    {
        // The version is checked before the first byte is taken, so an unknown one leaves the
        // fields as they were. Version 1 ends after gain and leaves name untouched.
        if (version != 1 && version != 2)
            throw SER::BUnknownVersion();
        value = s.readInt32();
        gain = s.readFloat();
        if (version >= 2)
            SER::ReadPoolString(s, name);
    }
    void Write(OV::GP::Stream& s, PatchStreamContext*) override
    {
        s.writeInt32(value);
        s.writeFloat(gain);
        // The name has to stay last: a chunk test finds its count six bytes from the end, four for
        // the count and two for the text "ab".
        SER::WritePoolString(s, name);
    }

    bool operator==(const Leaf& o) const
    {
        // Text alone cannot tell a null name from an empty one, so the GetData pointers are
        // compared for null as well. The hook counters are left out, since a written leaf and a
        // read one differ in them.
        return value == o.value && gain == o.gain && std::string(name.c_str()) == o.name.c_str() &&
               (name.GetData() == nullptr) == (o.name.GetData() == nullptr);
    }

    // 0 marks a slot as unused in Node::slots: such a leaf is not written, and its gain and name
    // are lost.
    int32_t value = 0;
    float gain = 1.0f;
    BPoolString name;
    int beforeRead = 0;
    int beforeWrite = 0;
    int afterWrite = 0;
    // -1 means not read yet; a version is unsigned and cannot give it.
    int afterReadVersion = -1;
};

// A structured object: its own values in the main section, tags in the
// extra section, child objects (a chunk, a counted array, a masked array and
// nested nodes) in the child section.
class Node : public SER::BSerializableStructured {
public:
    static constexpr uint16_t kChunkId = 21;
    static constexpr uint32_t kMaskedSlots = 10;
    // Capacity of levels. levelCount must not exceed it, because WriteMainSection passes
    // levelCount straight to the array writer.
    static constexpr uint32_t kLevels = 8;

    uint16_t GetChunkId() const override { return kChunkId; }
    uint16_t GetVersion() const override { return 5; }

    void WriteMainSection(OV::GP::Stream& s, PatchStreamContext*) override
    {
        SER::WriteThreeState(s, state);
        SER::WriteProgramMode(s, mode);
        SER::WriteFloatArray(s, levels.data(), levelCount, nullptr);
        SER::WriteUInt16Array(s, steps.data(), static_cast<uint32_t>(steps.size()), nullptr);
        s.writeString(title);
        s.writeWString(wideTitle);
    }
    void ReadMainSection(OV::GP::Stream& s, uint16_t version, PatchStreamContext*) override
    {
        if (version != 5)
            throw SER::BUnknownVersion();
        state = SER::ReadThreeState(s);
        mode = SER::ReadProgramMode(s);
        levelCount = SER::ReadFloatArray(s, levels.data(), kLevels, nullptr);
        // The reader fills existing elements, so four are made first and the vector is then cut to
        // the number read: {7, 9} goes from four zeros to two values. A node written with more
        // than four steps does not compare equal after reading.
        steps.assign(4, 0);
        steps.resize(SER::ReadUInt16Array(s, steps.data(), 4, nullptr));
        SER::ReadStringInto(s, title);
        SER::ReadWStringInto(s, wideTitle);
    }
    void WriteExtraSection(OV::GP::Stream& s, PatchStreamContext* c) override { SER::WritePoolStringList(s, tags, c); }
    void ReadExtraSection(OV::GP::Stream& s, uint16_t, PatchStreamContext* c) override
    {
        // The list reader appends, so a node that already has tags keeps them in front of the ones
        // read.
        SER::ReadPoolStringList(s, tags, c);
    }
    void WriteChildSection(OV::GP::Stream& s, PatchStreamContext* c) override
    {
        SER::WriteChunk(s, single, c);
        SER::WriteObjectArray(s, leaves, c);
        SER::WriteMaskedArray(
            s, kMaskedSlots, [&](uint32_t i) { return slots[i].value != 0; },
            [&](uint32_t i) -> SER::BSerializable& { return slots[i]; }, c);
        SER::WriteObjectArray(s, children, c);
    }
    void ReadChildSection(OV::GP::Stream& s, uint16_t, PatchStreamContext* c) override
    {
        SER::ReadChunk(s, single, c);
        // The last argument caps the count; a larger one is refused with BWrongValue.
        SER::ReadObjectArray<Leaf>(s, leaves, c, 1000);
        // Used slots are cleared before reading and unused ones are reset, so after a complete
        // read nothing from the node's earlier state remains in slots.
        SER::ReadMaskedArray(
            s, kMaskedSlots, [&](uint32_t i) -> SER::BSerializable& { return slots[i] = Leaf(); },
            [&](uint32_t i) { slots[i] = Leaf(); }, c);
        SER::ReadObjectArray<Node>(s, children, c, 100);
    }

    bool operator==(const Node& o) const
    {
        // Children are compared through their pointers, because comparing the vectors directly
        // would compare addresses. The sizes must match first, since the loop indexes both.
        if (children.size() != o.children.size())
            return false;
        for (size_t i = 0; i < children.size(); ++i)
            if (!(*children[i] == *o.children[i]))
                return false;
        std::vector<std::string> a, b;
        for (const auto& t : tags)
            a.push_back(t.c_str());
        for (const auto& t : o.tags)
            b.push_back(t.c_str());
        // levelCount is compared before the levels, which are checked only up to that count;
        // values beyond it do not matter.
        return state == o.state && mode == o.mode && levelCount == o.levelCount &&
               std::equal(levels.begin(), levels.begin() + levelCount, o.levels.begin()) && steps == o.steps &&
               title == o.title && wideTitle == o.wideTitle && a == b && single == o.single && leaves == o.leaves &&
               slots == o.slots;
    }

    int32_t state = 0;
    int32_t mode = 0;
    std::array<float, kLevels> levels{};
    uint32_t levelCount = 0;
    std::vector<uint16_t> steps;
    std::string title;
    std::string wideTitle;
    std::vector<BPoolString> tags;
    Leaf single;
    std::vector<Leaf> leaves;
    std::array<Leaf, kMaskedSlots> slots;
    std::vector<std::unique_ptr<Node>> children;
};

inline Leaf MakeLeaf(int32_t value, float gain, const char* name)
{
    Leaf leaf;
    leaf.value = value;
    leaf.gain = gain;
    // A null argument leaves the name null, which differs from "" both in the stored bytes and in
    // operator==.
    if (name != nullptr)
        leaf.name = name;
    return leaf;
}

// A node with something in every field, and one nested node.
inline std::unique_ptr<Node> MakeSampleNode(int depth = 1)
{
    auto node = std::make_unique<Node>();
    node->state = 2;
    node->mode = 3;
    node->levels = {0.5f, -1.0f, 2.0f};
    node->levelCount = 3;
    node->steps = {7, 9};
    node->title = "Grand";
    node->wideTitle = "Flügel";
    node->tags.emplace_back("warm");
    node->tags.emplace_back("");
    node->single = MakeLeaf(5, 0.25f, "solo");
    node->leaves.push_back(MakeLeaf(1, 0.5f, "a"));
    node->leaves.push_back(MakeLeaf(2, 0.75f, nullptr));
    node->slots[3] = MakeLeaf(33, 3.0f, "three");
    node->slots[9] = MakeLeaf(99, 9.0f, "");
    // Depth counts the nested levels: 1 gives two nodes, 3 gives a chain of four.
    if (depth > 0)
        node->children.push_back(MakeSampleNode(depth - 1));
    return node;
}

// Writes into a growing memory stream and returns the bytes.
template <class WriteFn>
Bytes WriteBytes(WriteFn&& write)
{
    OV::GP::MemoryStream stream;
    if (!stream.open(OV::GP::kModeUpdate, 16, 2.0f))
        return {};
    write(stream);
    // Taken after the write, since a growing buffer may move. tell() serves as the length, so the
    // write function has to finish at the end of its data.
    const auto* data = stream.memory().data();
    return Bytes(data, data + stream.memory().tell());
}

// A read-only stream over a copy of the bytes.
class ReadStream {
public:
    // Opened on bytes_ and not on the parameter, which has been moved from. bytes_ is declared
    // before stream_, so it is built before it and destroyed after it.
    explicit ReadStream(Bytes bytes) : bytes_(std::move(bytes)) { stream_.openConstBuffer(bytes_.data(), bytes_.size()); }
    OV::GP::MemoryStream& operator*() { return stream_; }
    int64_t Position() { return stream_.memory().tell(); }

private:
    Bytes bytes_;
    OV::GP::MemoryStream stream_;
};

// A path from its slash-separated text.
inline BPath textPath(const char* text)
{
    BPath path;
    path.SetFromString(text);
    return path;
}

inline uint32_t U32At(const Bytes& b, size_t at)
{
    // Little-endian; at + 3 must lie inside the vector. The casts come before the shifts because a
    // uint8_t would be promoted to int, where a high top byte shifted by 24 does not fit.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

} // namespace sertest
