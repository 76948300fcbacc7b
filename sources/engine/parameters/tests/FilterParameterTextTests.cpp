// The texts of a group filter's parameters under a German C locale: a typed
// cutoff goes through the running filter's own reading, bandwidth and gain
// read and write with a decimal point.

#include "ParameterAccessTestSupport.h"

#include "engine/filters/tests/StandInFilters.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace filter_parameter_text_tests {

using namespace filter_test;

// The numbers Get and Set take for the three parameters these tests reach; the stored values lie
// in the filter block under BParFXFilter::Cutoff, Gain and Bandwidth.
constexpr int32_t kCutoffId = 25;
constexpr int32_t kGainId = 27;
constexpr int32_t kBandwidthId = 42;

class FilterParameterText : public ParameterAccessTest {
protected:
    void SetUp() override
    {
        ParameterAccessTest::SetUp();
        // With a null locale this only asks for the current one. The result is copied at once
        // because a later setlocale call may overwrite the string it points to.
        saved_ = std::setlocale(LC_ALL, nullptr);
        if (!SwitchToGerman()) {
            // The process id keeps test processes that run at the same time out of each other's
            // folder. folder_ stays empty when the system already has the locale, and TearDown
            // goes by that.
            folder_ = std::filesystem::temp_directory_path() / ("tessaro-locale-fpt-" + std::to_string(::getpid()));
            std::filesystem::create_directories(folder_);
            const std::string command =
                "localedef -i de_DE -f UTF-8 '" + (folder_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0)
                ::setenv("LOCPATH", folder_.c_str(), 1);
            // The skip returns from SetUp, so the test body does not run and block_ and filter_
            // stay null. TearDown still runs, which is why it uses neither.
            if (!SwitchToGerman())
                GTEST_SKIP() << "the de_DE locale is not available and could not be built";
        }
        block_ = &Fill(Group(0).insertEffects, 0, BParFX::kFilter, 8);
        Group(0).RebuildModulation(false, true, false, true);
        filter_ = dynamic_cast<OnePoleStandIn*>(Group(0).effectInstances[0].object);
        ASSERT_NE(filter_, nullptr);
    }
    void TearDown() override
    {
        // The locale belongs to the whole process and would otherwise reach the tests that follow.
        std::setlocale(LC_ALL, saved_.c_str());
        if (!folder_.empty()) {
            ::unsetenv("LOCPATH");
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
        ParameterAccessTest::TearDown();
    }

    // A name counts only if setlocale accepts it and the decimal point really becomes a comma; the
    // spellings differ between systems.
    static bool SwitchToGerman()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (std::setlocale(LC_ALL, name) != nullptr && std::localeconv()->decimal_point[0] == ',')
                return true;
        return false;
    }

    std::string Text(int32_t id) { return Get(id, kValueText, 0, 0).GetText(); }
    int32_t SetText(int32_t id, const char* text) { return Set(id, kValueText, BParameterCell::Text(text), 0, 0); }

    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the
    // filling of the slot with subtype 8 and the rebuild.
    StandInScope standIn_{8, &CreateStandIn<OnePoleStandIn>};
    BParFX* block_ = nullptr;
    OnePoleStandIn* filter_ = nullptr;
    std::string saved_;
    std::filesystem::path folder_;
};

TEST_F(FilterParameterText, TypedCutoffGoesThroughTheRunningFilter)
{
    ASSERT_EQ(SetText(kCutoffId, "2k"), kParameterWriteDone);
    const float stored = block_->filter.values[BParFXFilter::Cutoff];
    // The comparison is exact because both sides should come from the same conversion of 2000 Hz.
    // The way back to Hz may be off by 4 Hz, 0.2 percent.
    EXPECT_EQ(stored, filter_->CutoffFromHz(2000.0f));
    EXPECT_EQ(filter_->cutoffTarget, stored);
    EXPECT_NEAR(filter_->GetCutoffHz(), 2000.0f, 2000.0f * 2e-3f);
    // The text shown reads back as the same cutoff.
    const std::string shown = Text(kCutoffId);
    ASSERT_EQ(SetText(kCutoffId, shown.c_str()), kParameterWriteDone) << shown;
    // The shown text is rounded, so the second write may land slightly beside the first.
    EXPECT_NEAR(block_->filter.values[BParFXFilter::Cutoff], stored, 2e-3f) << shown;
    EXPECT_EQ(shown.find(','), std::string::npos) << shown;
}

TEST_F(FilterParameterText, BandwidthAndGainReadAndWriteWithADecimalPoint)
{
    // Bandwidth belongs to the parallel and serial state-variable filters,
    // the input gain to the ladders.
    struct Case {
        int32_t id;
        int32_t subtype;
        float value;
        const char* text;
    };
    for (const Case& c : {Case{kBandwidthId, 57, 0.0f, "0.1"}, Case{kBandwidthId, 57, 1.0f, "5.3"},
                          Case{kGainId, 22, 0.5f, "6.0"}, Case{kGainId, 22, 0.0f, "0.0"}}) {
        SCOPED_TRACE(c.text);
        block_->filter.filterType = c.subtype;
        float& field = block_->filter.values[c.id == kGainId ? BParFXFilter::Gain : BParFXFilter::Bandwidth];
        field = c.value;
        EXPECT_EQ(Text(c.id), c.text);
        // None of the cases uses 0.25, so a write that reports success without storing anything
        // can't pass on the value set above.
        field = 0.25f;
        ASSERT_EQ(SetText(c.id, c.text), kParameterWriteDone);
        EXPECT_EQ(Text(c.id), c.text);
    }
}

} // namespace filter_parameter_text_tests
