#include "tessaroui/widgets/ControlParameterTable.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <mutex>
#include <tuple>

namespace {

struct ControlParameterRow {
    int32_t formId;
    int32_t controlId;
    int32_t parameterId;
    int32_t secondParameterId;
};

// Row 0 stands for no row: index entries not yet stored point at it.
constexpr ControlParameterRow kControlParameterRows[] = {
    {-1, -1, 0, 0},
    // Send levels and their bypass.
    {12, 1, 287, 0},
    {12, 2, 288, 0},
    {12, 3, 289, 0},
    {12, 4, 290, 0},
    {12, 11, 559, 0},
    // The wider form of the send levels, for more than four send effects.
    {97, 1, 287, 0}, {97, 2, 288, 0}, {97, 3, 289, 0}, {97, 4, 290, 0},
    {97, 14, 291, 0}, {97, 13, 292, 0}, {97, 12, 293, 0}, {97, 8, 294, 0},
    // Group start options: mode and connector menus.
    {32, 23, 544, 0},
    {32, 26, 554, 0},
    // Their values: key range, controller and its range, round-robin place,
    // slice trigger zone, slice and internal-only switch.
    {71, 61, 545, 0},
    {71, 60, 546, 0},
    {70, 62, 547, 0},
    {70, 61, 548, 0},
    {70, 60, 549, 0},
    {72, 60, 550, 0},
    {73, 1, 551, 0},
    {73, 3, 552, 0},
    {73, 20, 553, 0},
    // The group editor: the current group's voice group.
    {55, 29, 490, 0},
    // The selected bus's amplifier: volume, pan and output.
    {219, 2, 418, 0},
    {219, 3, 419, 0},
    {219, 17, 484, 0},
    // The group amplifier: volume, pan, output, phase invert and swap.
    {14, 2, 411, 0}, {14, 3, 412, 0}, {14, 17, 484, 0}, {14, 22, 501, 0}, {14, 23, 502, 0},
    // A modulation row: smoothing, controller, start value, intensity,
    // target, external source, invert and the second controller number.
    {36, 7, 699, 0}, {36, 8, 692, 0}, {36, 13, 694, 0}, {36, 15, 469, 0}, {36, 23, 697, 0}, {36, 26, 691, 0},
    {36, 14, 700, 0}, {36, 17, 706, 0}, {36, 29, 698, 0}, {36, 38, 693, 0},
    // Aux sends of an instrument.
    {63, 100, 425, 0},
    {63, 101, 426, 0},
    {63, 102, 427, 0},
    {63, 103, 428, 0},
    // Chorus: depth, speed, phase and the return stage. The speed knobs of
    // the chorus, flanger and phaser and the delays' time knobs carry their
    // unit parameters (638 to 641, 648), but their knob forms have no tempo
    // button: nothing writes them from these panels.
    {105, 36, 333, 0},
    {105, 14, 334, 638},
    {105, 26, 335, 0},
    {105, 34, 327, 0},
    {105, 101, 327, 0},
    {105, 100, 329, 0},
    {105, 11, 636, 0},
    // Flanger (257), phaser, the return stage of both.
    {257, 36, 338, 0}, {257, 2, 339, 639}, {257, 3, 340, 0}, {257, 14, 342, 0}, {257, 26, 341, 0},
    {257, 34, 327, 0}, {257, 101, 327, 0}, {257, 100, 329, 0}, {257, 11, 636, 0},
    {107, 36, 345, 0}, {107, 2, 346, 640}, {107, 3, 347, 0}, {107, 26, 348, 0},
    {107, 34, 327, 0}, {107, 101, 327, 0}, {107, 100, 329, 0},
    // Cantilo: the knobs, Invert Phase, Scatter and the mode.
    {248, 32, 257, 0}, {248, 1, 258, 0}, {248, 37, 260, 0}, {248, 40, 259, 0}, {248, 36, 261, 0},
    {248, 7, 262, 0}, {248, 12, 263, 0}, {248, 13, 21, 0}, {248, 23, 624, 0}, {248, 24, 625, 0},
    {248, 20, 626, 0},
    // Zephlan: the knobs (the rate's tempo units through 619), the offset
    // fader, Invert Phase, the mode, scan and chord menus.
    {247, 32, 245, 0}, {247, 1, 246, 0}, {247, 7, 247, 619}, {247, 12, 248, 0}, {247, 5, 249, 0},
    {247, 40, 250, 0}, {247, 3, 251, 0}, {247, 2, 252, 0}, {247, 36, 253, 0}, {247, 102, 254, 0},
    {247, 13, 21, 0}, {247, 23, 620, 0}, {247, 20, 621, 0}, {247, 21, 622, 0}, {247, 25, 623, 0},
    // Spirale: the knobs (the rate's tempo units through 615), Ultra and the
    // two invert switches.
    {127, 7, 234, 615}, {127, 1, 235, 0}, {127, 2, 236, 0}, {127, 3, 237, 0}, {127, 5, 238, 0},
    {127, 40, 239, 0}, {127, 32, 240, 0}, {127, 12, 241, 0}, {127, 36, 242, 0}, {127, 13, 21, 0},
    {127, 21, 616, 0}, {127, 23, 617, 0}, {127, 24, 618, 0},
    // Howlo: the pedal and Mono.
    {245, 3, 149, 0}, {245, 23, 592, 0},
    // Stereo modeller: spread, pan and Pseudo Stereo.
    {25, 2, 164, 0}, {25, 4, 165, 0}, {25, 20, 575, 0},
    // Convolution: pre-delay, the late page's size and filters (the early
    // page rebinds them), Reverse, Auto Gain, the volume envelope and the
    // return stage on knob 48.
    {75, 14, 402, 0}, {75, 30, 406, 0}, {75, 12, 407, 0}, {75, 3, 408, 0}, {75, 51, 649, 0}, {75, 21, 652, 0},
    {75, 36, 653, 0}, {75, 48, 327, 0}, {75, 101, 327, 0}, {75, 100, 329, 0},
    // Surround panner: the layout, mouse mode and algorithm menus, the delay,
    // air absorption and Doppler switches, distance, divergence, angle, X and
    // Y shift, size, LFE and its Output knob (24).
    {112, 19, 606, 0}, {112, 34, 605, 0}, {112, 66, 604, 0}, {112, 21, 598, 0}, {112, 35, 597, 0},
    {112, 36, 599, 0}, {112, 12, 220, 0}, {112, 30, 226, 0}, {112, 3, 221, 0}, {112, 14, 222, 0},
    {112, 15, 223, 0}, {112, 25, 225, 0}, {112, 26, 224, 0}, {112, 24, 21, 0},
    // Delay (256): time, damping, pan, feedback and the return stage.
    {256, 36, 396, 641}, {256, 14, 397, 0}, {256, 26, 398, 0}, {256, 3, 399, 0},
    {256, 34, 327, 0}, {256, 101, 327, 0}, {256, 100, 329, 0}, {256, 11, 636, 0},
    // Reverb and plate reverb.
    {109, 36, 355, 0}, {109, 2, 356, 0}, {109, 3, 357, 0}, {109, 14, 359, 0}, {109, 26, 358, 0},
    {109, 34, 327, 0}, {109, 101, 327, 0}, {109, 100, 329, 0},
    {234, 36, 389, 0}, {234, 2, 390, 0}, {234, 3, 391, 0}, {234, 14, 392, 0}, {234, 26, 393, 0},
    {234, 34, 327, 0}, {234, 101, 327, 0}, {234, 100, 329, 0},
    // Quorin reverb: the type, the knobs.
    {246, 20, 642, 0}, {246, 1, 367, 0}, {246, 2, 363, 0}, {246, 3, 362, 0}, {246, 7, 364, 0},
    {246, 32, 365, 0}, {246, 5, 366, 0}, {246, 12, 368, 0}, {246, 40, 369, 0}, {246, 36, 370, 0},
    {246, 34, 327, 0}, {246, 101, 327, 0}, {246, 100, 329, 0},
    // Echora delay: the type, the knobs, then Stereo, Noise, Dense and Ping Pong.
    {241, 20, 643, 0}, {241, 3, 373, 648}, {241, 2, 374, 0}, {241, 5, 375, 0}, {241, 12, 376, 0},
    {241, 32, 377, 0}, {241, 33, 381, 0}, {241, 1, 382, 0}, {241, 35, 380, 0}, {241, 36, 378, 0},
    {241, 4, 379, 0}, {241, 37, 383, 0}, {241, 38, 384, 0}, {241, 7, 385, 0}, {241, 39, 386, 0},
    {241, 23, 644, 0}, {241, 25, 645, 0}, {241, 28, 647, 0}, {241, 24, 646, 0},
    {241, 34, 327, 0}, {241, 101, 327, 0}, {241, 100, 329, 0},
    // Bank headers, expanded and minimised: volume and pan faders.
    {114, 100, 411, 0},
    {114, 101, 412, 0},
    // Instrument header: volume and pan faders, tune knob.
    {134, 100, 411, 0},
    {134, 101, 412, 0},
    {134, 32, 413, 0},
    // Minimised instrument header.
    {148, 100, 411, 0},
    {148, 101, 412, 0},
    {153, 100, 411, 0},
    {153, 101, 412, 0},
    {100000, 1, 469, 0},
    // Group source, compact form: tune, mode, tracking, release trigger, MIDI,
    // monophonic release trigger and its time, reverse and the interpolation
    // quality.
    {13, 2, 413, 0},
    {13, 16, 528, 0},
    {13, 17, 491, 0},
    {13, 18, 492, 0},
    {13, 25, 485, 0},
    {13, 35, 494, 0},
    {13, 50, 483, 0},
    {13, 60, 493, 0},
    {13, 2000, 500, 0},
    // Group source, machine form: the same but the interpolation, and the
    // machines' controls; the speed knob switches units through 532.
    {27, 2, 413, 0},
    {27, 16, 528, 0},
    {27, 17, 491, 0},
    {27, 18, 492, 0},
    {27, 25, 485, 0},
    {27, 35, 494, 0},
    {27, 50, 483, 0},
    {27, 60, 493, 0},
    {27, 20, 534, 0},
    {27, 21, 536, 0},
    {27, 22, 539, 0},
    {27, 23, 2, 0},
    {27, 24, 9, 532},
    {27, 28, 8, 0},
    {27, 29, 7, 0},
    {27, 30, 5, 0},
    {27, 31, 540, 0},
    {27, 32, 3, 0},
    {27, 37, 4, 0},
    {27, 38, 531, 0},
    {27, 40, 538, 0},
    {27, 44, 6, 0},
    {27, 48, 541, 0},
    // Distortion: drive, damping and the tube or transistor mode.
    {21, 2, 70, 0}, {21, 3, 71, 0}, {21, 19, 561, 0},
    // Lo-fi: bits, sample rate, noise and its colour.
    {23, 2, 158, 0}, {23, 3, 159, 0}, {23, 4, 160, 0}, {23, 5, 161, 0},
    // Grindle: tone, drive, bass, bright and the clean mix.
    {207, 4, 74, 0}, {207, 2, 75, 0}, {207, 3, 76, 0}, {207, 5, 77, 0}, {207, 7, 78, 0},
    // Compressor: threshold, ratio, attack, release, the mode and the stereo link.
    {24, 2, 173, 0}, {24, 3, 174, 0}, {24, 4, 171, 0}, {24, 5, 172, 0}, {24, 19, 563, 0}, {24, 21, 562, 0},
    // Punchwright: attack, sustain, input, its Output knob and the smooth mode.
    {82, 2, 182, 0}, {82, 3, 183, 0}, {82, 4, 184, 0}, {82, 5, 21, 0}, {82, 21, 565, 0},
    // Limiter: input gain and release.
    {181, 36, 216, 0}, {181, 14, 217, 0},
    // Feedback compressor: input, makeup, attack, release, ratio, mix, its
    // Output knob (5), quality, link and side chain.
    {39, 4, 187, 0}, {39, 7, 188, 0}, {39, 2, 189, 0}, {39, 3, 190, 0}, {39, 8, 191, 0}, {39, 12, 192, 0},
    {39, 5, 21, 0}, {39, 21, 566, 0}, {39, 23, 567, 0}, {39, 24, 568, 0},
    // Ferrum Bus Comp: threshold, makeup, attack, release, ratio, mix, its
    // Output knob (5), link and side chain.
    {198, 1, 208, 0}, {198, 2, 209, 0}, {198, 3, 210, 0}, {198, 7, 211, 0}, {198, 32, 212, 0}, {198, 36, 213, 0},
    {198, 5, 21, 0}, {198, 21, 571, 0}, {198, 23, 572, 0},
    // Transparent limiter: threshold, release, ceiling, its Output knob (34) and side chain.
    {252, 36, 229, 0}, {252, 37, 230, 0}, {252, 38, 231, 0}, {252, 34, 21, 0}, {252, 24, 627, 0},
    // Torquon: input, saturation, compression, character, mix, attack,
    // release, its Output knob (5), the four menus and the side chain.
    {253, 4, 266, 0}, {253, 8, 267, 0}, {253, 2, 268, 0}, {253, 7, 269, 0}, {253, 28, 270, 0}, {253, 3, 271, 0},
    {253, 12, 272, 0}, {253, 5, 21, 0}, {253, 1, 628, 0}, {253, 23, 629, 0}, {253, 13, 630, 0}, {253, 10, 631, 0},
    {253, 24, 632, 0},
    // Saturator: saturation and its mode; tape saturator: gain, warmth,
    // roll-off, its Output knob (5) and quality; inverter: phase and channels.
    {22, 2, 168, 0}, {22, 19, 576, 0}, {35, 2, 177, 0}, {35, 3, 178, 0}, {35, 4, 179, 0}, {35, 5, 21, 0},
    {35, 21, 564, 0}, {79, 20, 573, 0}, {79, 21, 574, 0},
    // The guitar pedals and amplifiers: their knobs, then their switches.
    // Gnarlix.
    {231, 3, 141, 0}, {231, 2, 142, 0}, {231, 5, 143, 0}, {231, 1, 144, 0}, {231, 32, 145, 0}, {231, 33, 146, 0},
    {231, 23, 591, 0},
    // Lynxa.
    {162, 3, 132, 0}, {162, 5, 133, 0}, {162, 2, 134, 0}, {162, 32, 135, 0}, {162, 1, 136, 0}, {162, 33, 137, 0},
    {162, 8, 138, 0}, {162, 23, 590, 0},
    // Crateon.
    {244, 3, 113, 0}, {244, 2, 114, 0}, {244, 32, 115, 0}, {244, 1, 116, 0}, {244, 33, 117, 0}, {244, 5, 118, 0},
    {244, 7, 119, 0}, {244, 23, 587, 0},
    // Emberline.
    {131, 1, 122, 0}, {131, 32, 123, 0}, {131, 33, 124, 0}, {131, 2, 128, 0}, {131, 5, 127, 0}, {131, 3, 129, 0},
    {131, 7, 125, 0}, {131, 8, 126, 0}, {131, 21, 588, 0}, {131, 23, 589, 0},
    // Mako62.
    {243, 3, 103, 0}, {243, 2, 104, 0}, {243, 5, 105, 0}, {243, 7, 106, 0}, {243, 8, 107, 0}, {243, 32, 108, 0},
    {243, 4, 109, 0}, {243, 1, 110, 0}, {243, 24, 581, 0}, {243, 25, 582, 0}, {243, 21, 583, 0}, {243, 28, 584, 0},
    {243, 23, 585, 0},
    // Chimer.
    {206, 2, 89, 0}, {206, 3, 90, 0}, {206, 5, 91, 0}, {206, 7, 92, 0}, {206, 20, 577, 0}, {206, 21, 578, 0},
    // Bounder.
    {80, 1, 95, 0}, {80, 32, 96, 0}, {80, 2, 99, 0}, {80, 5, 98, 0}, {80, 3, 100, 0}, {80, 7, 97, 0},
    {80, 21, 579, 0}, {80, 23, 580, 0},
    // Cabinet: size, air and the treble and bass faders; rotator: speed,
    // balance, the rotors' accelerations, distance and wet level.
    {209, 2, 152, 0}, {209, 3, 153, 0}, {209, 101, 154, 0}, {209, 102, 155, 0},
    {210, 4, 81, 0}, {210, 2, 82, 0}, {210, 101, 83, 0}, {210, 102, 84, 0}, {210, 5, 85, 0}, {210, 7, 86, 0},
    // Morph filter: morph, amount, the morph map and the linear phase.
    {223, 2, 66, 0}, {223, 3, 67, 0}, {223, 19, 594, 0}, {223, 21, 595, 0},
    // Zeze DED: its ten knobs (12 is the fifth), the Output knob (13) and the
    // Return knob (34); gainer: gain, return, and the dry and wet faders.
    {251, 37, 275, 0}, {251, 32, 276, 0}, {251, 1, 277, 0}, {251, 7, 278, 0}, {251, 12, 279, 0},
    {251, 38, 280, 0}, {251, 33, 281, 0}, {251, 2, 282, 0}, {251, 8, 283, 0}, {251, 14, 284, 0},
    {251, 13, 21, 0}, {251, 34, 327, 0},
    {182, 36, 351, 0}, {182, 34, 327, 0}, {182, 100, 329, 0}, {182, 101, 327, 0},
    // The legacy filters and the console equaliser.
    {15, 2, 25, 0}, {15, 3, 26, 0}, {15, 11, 559, 0},
    {99, 1, 196, 0}, {99, 32, 197, 0}, {99, 21, 569, 0}, {99, 2, 198, 0}, {99, 36, 199, 0}, {99, 52, 200, 0},
    {99, 3, 201, 0}, {99, 40, 202, 0}, {99, 56, 203, 0}, {99, 7, 204, 0}, {99, 12, 205, 0}, {99, 23, 570, 0},
    {99, 5, 21, 0},
    // The other filter families.
    {199, 2, 25, 0}, {199, 5, 26, 0}, {199, 11, 559, 0}, {31, 2, 61, 0}, {31, 5, 62, 0}, {31, 11, 559, 0},
    {197, 2, 25, 0}, {197, 5, 26, 0}, {197, 3, 27, 0}, {197, 11, 559, 0},
    {193, 2, 25, 0}, {193, 5, 26, 0}, {193, 3, 27, 0}, {193, 23, 560, 0}, {193, 11, 559, 0},
    {196, 2, 25, 0}, {196, 5, 26, 0}, {196, 11, 559, 0},
    {220, 2, 45, 0}, {220, 5, 46, 0}, {220, 7, 47, 0}, {220, 11, 559, 0},
    {218, 2, 25, 0}, {218, 5, 26, 0}, {218, 7, 42, 0}, {218, 11, 559, 0},
    {17, 2, 50, 0}, {17, 3, 51, 0}, {17, 12, 52, 0}, {17, 11, 559, 0},
    {19, 2, 50, 0}, {19, 20, 53, 0}, {19, 3, 51, 0}, {19, 14, 54, 0}, {19, 12, 52, 0}, {19, 32, 55, 0},
    {19, 11, 559, 0},
    {18, 2, 50, 0}, {18, 20, 53, 0}, {18, 40, 56, 0}, {18, 3, 51, 0}, {18, 14, 54, 0}, {18, 36, 57, 0},
    {18, 12, 52, 0}, {18, 32, 55, 0}, {18, 44, 58, 0}, {18, 11, 559, 0},
    {16, 1, 25, 0}, {16, 2, 26, 0}, {16, 32, 29, 0}, {16, 48, 30, 0}, {16, 4, 36, 0}, {16, 12, 37, 0},
    {16, 44, 38, 0}, {16, 36, 31, 0}, {16, 52, 32, 0}, {16, 3, 33, 0}, {16, 40, 34, 0}, {16, 56, 35, 0},
    {16, 61, 39, 0}, {16, 11, 559, 0},
    // The effect panels' frame: Bypass, and the Output knob of the insert effects;
    // the panels of effects that may be send effects bypass through 636.
    {24, 11, 559, 0}, {24, 12, 21, 0}, {181, 11, 559, 0}, {181, 12, 21, 0}, {79, 11, 559, 0}, {79, 12, 21, 0},
    {223, 11, 559, 0}, {223, 12, 21, 0}, {112, 11, 559, 0}, {22, 11, 559, 0}, {22, 12, 21, 0},
    {23, 11, 559, 0}, {23, 12, 21, 0}, {25, 11, 559, 0}, {25, 12, 21, 0}, {21, 11, 559, 0}, {21, 12, 21, 0},
    {97, 11, 559, 0}, {207, 11, 559, 0}, {207, 12, 21, 0}, {210, 11, 559, 0}, {210, 12, 21, 0},
    {206, 11, 559, 0}, {206, 12, 21, 0}, {80, 11, 559, 0}, {80, 12, 21, 0}, {243, 11, 559, 0}, {243, 12, 21, 0},
    {244, 11, 559, 0}, {244, 12, 21, 0}, {131, 11, 559, 0}, {131, 12, 21, 0}, {162, 11, 559, 0}, {162, 12, 21, 0},
    {231, 11, 559, 0}, {231, 12, 21, 0}, {245, 11, 559, 0}, {245, 12, 21, 0}, {209, 11, 559, 0}, {209, 12, 21, 0},
    {35, 11, 559, 0}, {82, 11, 559, 0}, {82, 12, 21, 0}, {39, 11, 559, 0},
    {99, 11, 559, 0}, {198, 11, 559, 0}, {251, 11, 559, 0},
    {247, 11, 559, 0}, {252, 11, 559, 0}, {253, 11, 559, 0},
    {127, 11, 559, 0}, {248, 11, 559, 0}, {107, 11, 636, 0}, {109, 11, 636, 0},
    {246, 11, 636, 0}, {234, 11, 636, 0}, {241, 11, 636, 0}, {75, 11, 636, 0},
    {182, 11, 636, 0},
    // The group modulators' panels: Bypass and the knobs, switches and menus
    // of the AHDSR, DBD, follower, multi-stage envelope, glide, LFO, mixed
    // LFO and step modulator; time and rate knobs switch units.
    {166, 11, 668, 0}, {166, 2, 434, 674}, {166, 3, 435, 676}, {166, 12, 436, 675}, {166, 20, 433, 0},
    {166, 26, 437, 0}, {166, 34, 438, 677}, {166, 21, 670, 0}, {166, 22, 681, 0},
    {168, 11, 668, 0}, {168, 2, 441, 678}, {168, 3, 442, 0}, {168, 14, 443, 679}, {168, 21, 670, 0},
    {168, 22, 680, 0},
    {169, 11, 668, 0}, {169, 2, 458, 0}, {169, 3, 459, 0}, {169, 14, 460, 0}, {169, 18, 461, 0},
    {170, 11, 668, 0}, {170, 21, 670, 0},
    {171, 11, 668, 0}, {171, 2, 446, 688}, {171, 19, 687, 0},
    {172, 11, 668, 0}, {172, 2, 464, 669}, {172, 3, 449, 672}, {172, 14, 465, 0}, {172, 19, 667, 0},
    {172, 21, 670, 0}, {172, 25, 450, 0},
    {173, 11, 668, 0}, {173, 2, 464, 669}, {173, 3, 449, 672}, {173, 14, 465, 0}, {173, 19, 667, 0},
    {173, 21, 670, 0}, {173, 25, 450, 0}, {173, 36, 451, 0}, {173, 20, 452, 0}, {173, 40, 453, 0},
    {173, 26, 454, 0}, {173, 34, 455, 0}, {173, 23, 673, 0},
    {174, 11, 668, 0}, {174, 36, 464, 669}, {174, 2, 686, 0}, {174, 3, 685, 0}, {174, 21, 670, 0},
    {174, 25, 684, 0},
};
constexpr int32_t kControlParameterRowCount = static_cast<int32_t>(std::size(kControlParameterRows));

constexpr int32_t kControlFormBits = 1024;

// Forms of panels whose controls edit no engine parameter through the table.
constexpr int32_t kUnmappedForms[] = {49, 52, 116, 128, 142, 160, 189, 200, 237};

// Row positions in the order of form, control and position: a binary search
// finds the first row of a pair, which is the one the table means.
constexpr auto kRowsByPair = [] {
    std::array<uint16_t, kControlParameterRowCount> order{};
    for (int32_t row = 0; row < kControlParameterRowCount; ++row) order[static_cast<size_t>(row)] = static_cast<uint16_t>(row);
    std::sort(order.begin(), order.end(), [](uint16_t a, uint16_t b) {
        const ControlParameterRow& x = kControlParameterRows[a];
        const ControlParameterRow& y = kControlParameterRows[b];
        return std::tie(x.formId, x.controlId, a) < std::tie(y.formId, y.controlId, b);
    });
    return order;
}();

std::bitset<kControlFormBits> g_unmappedControlForms;
// Set once the set is complete; lookups before do not read it.
std::atomic<bool> g_controlParameterIndexBuilt{false};
std::once_flag g_controlParameterIndexOnce;

} // namespace

void BuildControlParameterIndex()
{
    std::call_once(g_controlParameterIndexOnce, [] {
        for (int32_t form : kUnmappedForms) g_unmappedControlForms.set(static_cast<size_t>(form));
        g_controlParameterIndexBuilt.store(true, std::memory_order_release);
    });
}

bool IsUnmappedControlForm(int32_t formId)
{
    return g_controlParameterIndexBuilt.load(std::memory_order_acquire) && formId >= 0 &&
           formId < kControlFormBits && g_unmappedControlForms.test(static_cast<size_t>(formId));
}

bool HasControlParameterRows(int32_t formId)
{
    for (int32_t row = 1; row < kControlParameterRowCount; ++row)
        if (kControlParameterRows[row].formId == formId) return true;
    return false;
}

ControlParameter LookupControlParameter(int32_t formId, int32_t controlId)
{
    if (IsUnmappedControlForm(formId)) return {};
    // Controls of these forms never map, whatever the rows say.
    if (((formId == 114 || formId == 134) && controlId == 60) || (formId == 137 && controlId == 61)) return {};
    // Plain comparisons: panels ask for every control on every tick.
    size_t low = 0;
    size_t high = kRowsByPair.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const ControlParameterRow& row = kControlParameterRows[kRowsByPair[middle]];
        if (row.formId < formId || (row.formId == formId && row.controlId < controlId))
            low = middle + 1;
        else
            high = middle;
    }
    if (low == kRowsByPair.size()) return {};
    const ControlParameterRow& row = kControlParameterRows[kRowsByPair[low]];
    if (row.formId != formId || row.controlId != controlId) return {};
    return {row.parameterId, row.secondParameterId};
}
