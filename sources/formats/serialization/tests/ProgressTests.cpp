/*
 * Checks how progress reports and abort requests travel between a reader and whoever watches it.
 * In the first test a three-node Rack is written to bytes and read back; its after-read hook
 * reports through the PatchStreamContext, which passes the calls to a CountingProgress and throws
 * BUserAbort once that asks to stop. In the second test the context owns a ProgressGlue, which
 * turns the same calls into fractions and labels for a RecordingDisplay. The observer has to be
 * attached before the read starts, since Rack reports through nothing but its context.
 */
#include "SerializeTestObjects.h"

#include "formats/serialization/ProgressGlue.h"

#include <gtest/gtest.h>

namespace {

using namespace sertest;

// Counts what a reader reports and asks to stop after a number of sub-steps.
class CountingProgress : public SER::ProgressObserver, public SER::UserAbortRequest {
public:
    void Begin(const char* label, int32_t total) override { events.push_back(std::string("begin ") + label + " " + std::to_string(total)); }
    void BeginPart(const char* label, int32_t total) override { events.push_back(std::string("part ") + label + " " + std::to_string(total)); }
    void StepMain() override { ++mainSteps; }
    void StepPart() override { ++partSteps; }
    // A negative limit means never stop. With a limit of 3 the answer turns true once the third
    // sub-step has been counted.
    bool IsAbortRequested() override { return abortAfterParts >= 0 && partSteps >= abortAfterParts; }

    std::vector<std::string> events;
    int mainSteps = 0;
    int partSteps = 0;
    int abortAfterParts = -1;
};

// A rack of nodes kept in a pool; reading reports one main step per node and
// one sub-step per leaf of the node.
class Rack : public SER::BSerializableStructured {
public:
    // The context passed to the read must not be null, because OnAfterRead calls it without a
    // check; writing works with none.
    uint16_t GetChunkId() const override { return 3; }
    uint16_t GetVersion() const override { return 1; }

    void WriteChildSection(OV::GP::Stream& s, PatchStreamContext* c) override
    {
        SER::WritePoolObjectArray(
            s, static_cast<uint32_t>(nodes.size()), [&](uint32_t i) -> SER::BSerializable& { return *nodes[i]; }, c);
    }
    void ReadChildSection(OV::GP::Stream& s, uint16_t, PatchStreamContext* c) override
    {
        // The first callback gets the element count before any element is read and must create
        // every node, because the second one hands out references to them.
        SER::ReadPoolObjectArray(
            s, c, 64,
            [&](uint32_t n) {
                nodes.resize(n);
                for (auto& node : nodes)
                    node = std::make_unique<Node>();
            },
            [&](uint32_t i) -> SER::BSerializable& { return *nodes[i]; });
    }
    void OnAfterRead(uint16_t, PatchStreamContext* c) override
    {
        // Stands in for the per-object work of a real reader (building voices, zones).
        c->ProgressBegin("rack", static_cast<int32_t>(nodes.size()));
        // Sub-steps come before their node's main step, so a stop during a node leaves that node
        // out of the main count.
        for (auto& node : nodes) {
            c->ProgressBeginPart(node->title.c_str(), static_cast<int32_t>(node->leaves.size()));
            for (size_t i = 0; i < node->leaves.size(); ++i)
                c->ProgressStepPart();
            c->ProgressStepMain();
        }
    }

    std::vector<std::unique_ptr<Node>> nodes;
};

// Titles differ by index, so the expected events also prove that the nodes come back in the order
// written.
Bytes WrittenRack()
{
    Rack rack;
    for (int i = 0; i < 3; ++i) {
        rack.nodes.push_back(MakeSampleNode(0));
        rack.nodes.back()->title = "node" + std::to_string(i);
    }
    return WriteBytes([&](auto& s) { SER::WriteChunk(s, rack, nullptr); });
}

TEST(Progress, ReaderReportsStepsAndStopsWhenAsked)
{
    const Bytes bytes = WrittenRack();
    {
        CountingProgress progress;
        PatchStreamContext context;
        // One object plays both roles, observer and abort request, which lets its own sub-step
        // count trigger the stop.
        context.SetProgress(&progress, &progress);
        ReadStream stream(bytes);
        Rack rack;
        SER::ReadChunk(*stream, rack, &context);
        EXPECT_EQ(progress.mainSteps, 3);
        // Three nodes with two leaves each give 3 main steps and 2 * 3 = 6 sub-steps.
        EXPECT_EQ(progress.partSteps, 6);
        EXPECT_EQ(progress.events,
                  (std::vector<std::string>{"begin rack 3", "part node0 2", "part node1 2", "part node2 2"}));
    }
    {
        CountingProgress progress;
        progress.abortAfterParts = 3;
        PatchStreamContext context;
        context.SetProgress(&progress, &progress);
        ReadStream stream(bytes);
        Rack rack;
        try {
            SER::ReadChunk(*stream, rack, &context);
            ADD_FAILURE();
        } catch (const SER::BUserAbort& e) {
            EXPECT_EQ(e.GetCode(), 1);
            EXPECT_STREQ(e.what(), "user abort");
        }
        // Node0 uses two sub-steps and finishes with a main step; the third sub-step is the first
        // of node1, so the read ends with 3 and 1.
        EXPECT_EQ(progress.partSteps, 3);
        EXPECT_EQ(progress.mainSteps, 1);
    }
    {
        // Without an observer the same read runs through.
        PatchStreamContext context;
        ReadStream stream(bytes);
        Rack rack;
        EXPECT_NO_THROW(SER::ReadChunk(*stream, rack, &context));
        EXPECT_EQ(rack.nodes.size(), 3u);
    }
}

class RecordingDisplay : public SER::ProgressDisplay {
public:
    void Show(const float* progress, const char* const* labels, int32_t extra) override
    {
        // Fractions become whole percents by truncation. The values used here, such as 0.25 and
        // 0.5, are exact in binary, so none drops to the percent below. A null label prints as
        // "-".
        std::string line;
        for (int i = 0; i < kLines; ++i)
            line += std::to_string(static_cast<int>(progress[i] * 100)) + ":" + (labels[i] ? labels[i] : "-") + " ";
        shown.push_back(line + std::to_string(extra));
    }
    bool IsAbortRequested() override { return stop; }

    std::vector<std::string> shown;
    bool stop = false;
};

TEST(Progress, GlueMapsCountersOntoDisplayLines)
{
    RecordingDisplay display;
    auto glue = std::make_unique<SER::ProgressGlue>(&display);
    // Kept only for the comparison below, as the context takes ownership of the glue.
    SER::ProgressGlue* raw = glue.get();
    PatchStreamContext context;
    context.AdoptProgressGlue(std::move(glue));
    EXPECT_EQ(context.GetProgressObserver(), raw);

    // Stepping before Begin: no total yet, shown unchanged.
    context.ProgressStepMain();
    std::string label = "Piano";
    context.ProgressBegin(label.c_str(), 2);
    label = "overwritten";  // the glue keeps its own copy
    context.ProgressBeginPart("zones", 4);
    context.ProgressStepPart();
    context.ProgressStepMain();
    context.ProgressStepMain();
    context.ProgressStepMain();  // past the total: stays full
    // Five steps give five lines, so the two Begin calls show nothing themselves. One of 4 zones
    // is 25 on the second line; one of 2 main steps is 50 on the first, and two are 100.
    EXPECT_EQ(display.shown, (std::vector<std::string>{
                                 "0:- 0:- 0:- 0:- -1",
                                 "0:Piano 25:zones 0:- 0:- -1",
                                 "50:Piano 25:zones 0:- 0:- -1",
                                 "100:Piano 25:zones 0:- 0:- -1",
                                 "100:Piano 25:zones 0:- 0:- -1",
                             }));

    EXPECT_NO_THROW(context.CheckAbort());
    display.stop = true;
    // The glue takes its abort answer from the display, so raising the flag there makes the next
    // step throw.
    EXPECT_THROW(context.ProgressStepPart(), SER::BUserAbort);

    // With no display the glue still counts, here 1 of 1, and never asks for a stop.
    SER::ProgressGlue silent(nullptr);
    silent.Begin("x", 1);
    silent.StepMain();
    EXPECT_FALSE(silent.IsAbortRequested());
    EXPECT_EQ(silent.GetProgress(0), 1.0f);
}

} // namespace
