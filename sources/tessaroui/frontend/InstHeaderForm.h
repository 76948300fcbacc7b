#pragma once
// The frame of a full instrument header in the rack (form 160): the header
// (form 134) over the instrument's performance view, which is made once a
// script of the instrument provides one and grows the frame by its height.

#include "vux/core/src/forms/Form.h"

#include <cstdint>

class BProgram;
class InstHeaderBaseSFC;
class PerfViewSubFormCtrl;

class InstHeaderForm : public OV::VUX::Form {
public:
    static constexpr const char* kTypeName = "InstHeaderForm";
    static constexpr int32_t kFormId = 160;

    static constexpr int32_t kBackgroundLabelId = 4;
    static constexpr int32_t kProgressTrackId = 2;
    static constexpr int32_t kProgressFillId = 6;
    static constexpr int32_t kHeaderHeight = 68;
    static constexpr int32_t kHeaderWidth = 633;
    static constexpr int32_t kBigHeaderId = 1;

    // The background label over the whole form in the header's colour, the
    // loading-progress bar hidden.
    void initialize() override;
    int32_t GetProgressFullWidth() const { return progressFullWidth_; }
    // On each tick the bar follows the share of the instrument's samples
    // that are in memory, and the background takes the header's colour.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    // Both bar labels hidden below 0.01 and from 0.99 on; otherwise the fill
    // is round(fraction x full width) wide.
    void ShowLoadingProgress(float fraction);
    // The share of the distinct samples of the instrument's zones whose data
    // is in memory; 1 without samples.
    static float LoadedFraction(const BProgram& program);

    // The view's place under the header; null when the form has none.
    PerfViewSubFormCtrl* GetPerfViewHost() const;
    // The view takes the frame's width.
    void setSize(OV::UIA::Size size) override;

    // Shows or hides the view of the instrument's script slot under the
    // header, making it the first time; a shown view reads its script's
    // controls again, a hidden one is left as it is.
    void ShowPerformanceView(bool show, int32_t programIndex, int32_t scriptSlot);
    // The frame's size for the view as it is now: the header alone, 633 x 68,
    // or with a shown view its strip below (by the view's rows, or the
    // height the script gives) and, with tabs, their row. The view's place
    // and the background take that size; the rack sizes the host.
    OV::UIA::Size ComputeSize(bool tabs);
    // The strip's height for a view of that many rows, or of the script's
    // own height when that is above 4; -1 rows: no view made.
    static int32_t StripHeight(int32_t rows, int32_t pixels, bool tabs);
    // Whether any script slot of the instrument provides a view, and
    // whether several do, so that tabs choose between them.
    static bool HasPerformanceView(const BProgram& program);
    static bool HasSeveralPerformanceViews(const BProgram& program);

    // The instrument's picture behind the header and its view: its top
    // `offset` pixels above the form's (and above the big header too while
    // the rack shows small headers, view mode 2, where the loading bar rises
    // by 64), the header and the view drawing no background of their own;
    // -1 brings the header's colour back.
    void SetBanner(int32_t pictureId, int32_t offset);
    bool IsBannerShown() const { return bannerShown_; }

    // The rack's control that shows this form.
    InstHeaderBaseSFC* GetHostControl() const { return hostControl_; }
    void SetHostControl(InstHeaderBaseSFC* control) { hostControl_ = control; }

private:
    // Shows the view while the instrument has one and the host is enabled,
    // and sizes the host to the frame.
    void followPerformanceView(const BProgram& program, int32_t programIndex);

    InstHeaderBaseSFC* hostControl_ = nullptr;
    int32_t progressFullWidth_ = 0;
    bool bannerShown_ = false;
    int32_t bannerOffset_ = 0;
    // The loading bar's labels as the form places them, and whether they
    // are raised for view mode 2.
    int32_t progressTops_[2] = {};
    bool progressRaised_ = false;
};
