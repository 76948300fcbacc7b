#pragma once
// The title bar of one section of the edit view (buses, insert, send and
// main effects, modulation): its switch opens or closes the section, kept
// in the instrument, and the edit view lays its sections out again. The
// section comes from the form the bar is built from. UI thread only.

#include "tessaroui/editor/InstEditModule.h"

#include <cstdint>

class InstSeparatorModule : public InstEditModule {
public:
    static constexpr const char* kTypeName = "InstSeparatorModule";
    static constexpr int32_t kToggleId = 1;
    static constexpr int32_t kTitleId = 46;
    // The modulation bar's: back to where the edit view last navigated from.
    static constexpr int32_t kBackId = 32;
    // The forms of the five bars, in the order of their kinds 1 to 5.
    static constexpr int32_t kBusesForm = 113;
    static constexpr int32_t kInsertForm = 48;
    static constexpr int32_t kSendForm = 53;
    static constexpr int32_t kMainForm = 255;
    static constexpr int32_t kModulationForm = 47;

    // 1 to 5 by the form; 0 for any other, which does nothing.
    static int32_t KindOfForm(int32_t formId);

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    int32_t GetGroupIndex() const override { return -1; }
    int32_t GetSectionKind() const { return kind_; }
    // Hands the instrument to the form manager, so that the edit view lays
    // its sections out again.
    void NotifySectionChanged();

private:
    int32_t kind_ = 0;
};
