/*
 * Sums two sines and low-passed noise into one value per step(), while a sample counter drives an
 * envelope that is read separately and does not enter that value. The constructor draws the
 * counter's start and both sine phases from the seeded generator, so the order of its draws
 * decides the result. Until setSpeed() is called the rotors turn by a zero angle and the sines
 * stand still.
 */
#include "dsp/echora/WowFlutterSource.h"

#include "dsp/echora/EchoSeedCounter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace OV::DSP {

namespace {

constexpr double kWowFactor = 3.5;
constexpr double kFlutterFactor = 22.0;
constexpr int32_t kRiseWindow = 800;
constexpr float kEnvelopeFactor = 0.9999288f;
constexpr float kNoiseSmoothing = 0.99715453f;

} // namespace

void WowFlutterSource::Rotor::setFrequency(double hz, double sampleRate)
{
    frequency = hz;
    const double delta = 2.0 * std::numbers::pi * hz / sampleRate;
    c = std::cos(delta);
    s = std::sin(delta);
}

void WowFlutterSource::Rotor::step()
{
    // A rotation keeps the radius, so the amplitude stays at the constructor's 0.25 or 0.17, and a
    // new frequency changes only the angle per step, without a jump in phase.
    const double nx = x * c - y * s;
    y = x * s + y * c;
    x = nx;
}

WowFlutterSource::WowFlutterSource() : state_(nextEchoSeed() * 2654289788u)
{
    counter_ = 1 + static_cast<int32_t>(draw() % 40000u);
    const double wowPhase = 2.0 * std::numbers::pi * kWowFactor * drawUnitDouble();
    const double flutterPhase = 2.0 * std::numbers::pi * kFlutterFactor * drawUnitDouble();
    wow_.x = 0.25 * std::cos(wowPhase);
    wow_.y = 0.25 * std::sin(wowPhase);
    flutter_.x = 0.17 * std::cos(flutterPhase);
    flutter_.y = 0.17 * std::sin(flutterPhase);
}

uint32_t WowFlutterSource::draw()
{
    state_ = state_ * 435898247u + 382842987u;
    return state_;
}

double WowFlutterSource::drawUnitDouble()
{
    // 53 bits from two draws, scaled to 0..2.
    const uint64_t high = draw() >> 5;
    const uint64_t low = draw() >> 6;
    return static_cast<double>((high << 26) | low) * (2.0 / 9007199254740992.0);
}

void WowFlutterSource::setSpeed(double factor, double sampleRate)
{
    // Keeps the segment finite for a time the caller did not bound.
    const double a = std::isfinite(factor) ? std::clamp(factor, 1.0e-3, 5.0) : 1.0;
    wow_.setFrequency(a * kWowFactor, sampleRate);
    flutter_.setFrequency(a * kFlutterFactor, sampleRate);
    length_ = static_cast<int32_t>(std::min(4.0 * sampleRate / a, 1.0e9));
}

void WowFlutterSource::step()
{
    // Also ends a segment at once when setSpeed() has shortened it to well below the counter.
    // Starting from 0, the envelope climbs only to about 0.055 before it decays again.
    if (counter_ > length_ + kRiseWindow) {
        envelope_ = (envelope_ - 1.0f) * kEnvelopeFactor + 1.0f;
        counter_ = 0;
    } else {
        envelope_ = counter_ > length_ ? (envelope_ - 1.0f) * kEnvelopeFactor + 1.0f : envelope_ * kEnvelopeFactor;
        ++counter_;
    }

    // The fixed exponent bits make a float from 2 up to 4, so w lies between -0.8 and 0.8.
    const uint32_t bits = (draw() >> 9) | 0x40000000u;
    const float w = (std::bit_cast<float>(bits) - 3.0f) * 0.8f;
    smoothed_ = (smoothed_ - w) * kNoiseSmoothing + w;

    wow_.step();
    flutter_.step();
    value_ = static_cast<float>(flutter_.y + static_cast<double>(smoothed_) + wow_.y);
}

void WowFlutterSource::rest()
{
    value_ = 0.0f;
    smoothed_ = 0.0f;
    envelope_ = 0.0f;
}

} // namespace OV::DSP
