#pragma once
// The breakpoint envelope's contour worked out here in double precision from
// its formulas: levels kept off zero, the curve base (1/d - 1)^2, segment
// lengths rounded with the carried error, x' = h x + i per tick with
// h = base^(1/n), the 5 ms hold before a long first stage and the release
// shortened by the distance still to go.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace multi_stage_reference {

struct StageSpec {
    double level;
    double timeMs;
    double curve;  // the parameter: 0.5 (or 0, or NaN) straight
};

struct Shape {
    std::vector<StageSpec> stages;
    int32_t loopStart = -1;
    int32_t sustain = 0;
    bool noHold = false;
};

inline double Level(double level)
{
    if (std::isnan(level))
        return 1e-12;
    return level > -1e-12 ? std::max(level, 1e-12) : level;
}

inline double CurveBase(double p)
{
    double c = (p == 0.0 || std::isnan(p)) ? 0.5 : p;
    c = std::clamp(c, 0.001, 0.999);
    const double d = c > 0.5 ? (4.0 - 2.0 * c) * c - 1.0 : 2.0 * c * c;
    return (1.0 / d - 1.0) * (1.0 / d - 1.0);
}

inline float Seconds(double ms)
{
    return float(ms >= 1.0 ? ms : 1.0) * 0.001f;
}

class Reference {
public:
    Reference(const Shape& shape, double rate) : shape_(shape), rate_(rate)
    {
        for (const StageSpec& s : shape.stages)
            stages_.push_back({Level(s.level), Seconds(s.timeMs), CurveBase(s.curve)});
        last_ = int32_t(stages_.size()) - 1;
    }

    void Restart()
    {
        value_ = stages_[size_t(last_)].level;
        carry_ = 0.0f;
        next_ = -1;
        done_ = false;
        Begin();
    }

    void NoteOff()
    {
        next_ = shape_.sustain + 1;
        remaining_ = 1;
    }

    double Tick()
    {
        value_ = value_ * h_ + increment_;
        if (--remaining_ <= 0)
            Begin();
        return value_;
    }

    bool Done() const { return done_; }
    // The length of the segment begun last, in ticks.
    int32_t SegmentTicks() const { return length_; }

private:
    struct Stage {
        double level, time, base;
    };

    void Begin()
    {
        if (next_ > last_) {
            h_ = 1.0;
            increment_ = 0.0;
            done_ = true;
            remaining_ = 65535;
            return;
        }
        const int32_t i = std::max(next_, 0);
        double target = stages_[size_t(i)].level;
        double base = stages_[size_t(i)].base;
        double time = stages_[size_t(i)].time;
        int32_t following = i + 1;
        if (next_ < 0 && time > 0.1f) {
            time = 0.005f;
            target = stages_[size_t(last_)].level;
            base = 1.0;
            following = 0;
        } else {
            if (i == shape_.sustain + 1)
                time = Shortened(time, value_, target, base);
            if (i == shape_.sustain && !shape_.noHold)
                following = shape_.loopStart + 1;
        }
        // The lengths in single precision, as the envelope keeps its times,
        // rate and carry: ties at half a tick fall the same way.
        const float s = std::max(float(time) * float(rate_) - carry_, 0.0f);
        const auto count = int32_t(s + 0.5f);
        carry_ = float(count) - s;
        remaining_ = std::max(count, 1);
        length_ = remaining_;
        if (std::fabs(base - 1.0) < 1e-5) {
            h_ = 1.0;
            increment_ = (target - value_) / remaining_;
        } else {
            if (std::fabs(base * value_) > 1000.0)
                base = 1000.0 / std::fabs(value_);
            h_ = std::pow(base, 1.0 / remaining_);
            increment_ = (target - base * value_) / (1.0 - base) * (1.0 - h_);
        }
        next_ = following;
    }

    static double Shortened(double time, double v, double target, double base)
    {
        const auto curved = [&](double p) { return time * (1.0 - std::log(1.0 + p * (base - 1.0)) / std::log(base)); };
        if (v > target) {
            if (!(v < 1.05 && target < 1.05))
                return time;
            const double p = (v - 1.05) / (target - 1.05);
            return base >= 1.0 ? time * (v - target) / (1.05 - target) : curved(p);
        }
        if (v == target)
            return 0.0;
        if (!(v > -1.05 && target > -1.05))
            return time;
        const double p = (v + 1.05) / (target + 1.05);
        return base >= 1.0 ? time * (target - v) / (target + 1.05) : curved(p);
    }

    Shape shape_;
    double rate_;
    std::vector<Stage> stages_;
    int32_t last_ = 0;
    double value_ = 0.0, h_ = 1.0, increment_ = 0.0;
    float carry_ = 0.0f;
    int32_t remaining_ = 0, next_ = -1, length_ = 0;
    bool done_ = false;
};

} // namespace multi_stage_reference
