#pragma once
// Instruments the render gate builds itself from generated sample data, so
// that what it guards needs no recorded files. Each is made by the
// instrument maker, saved, and loaded back by the caller as any file is.
//
// "layers": two key ranges of three velocity layers, each layer its own tone
//   with its own endless loop (plain, cross-faded, alternating), an AHDSR of
//   100/50/200/300 ms at sustain 0.5 on the volume, velocity on the volume and
//   pitch bend over 2 semitones.
// "streamed": one 10 s gliding tone over the keyboard, played from disk, with
//   velocity on the volume.
//
// Options follow the name after colons: "volume=G" sets the master volume
// gain, "voices=N" the instrument's voice limit, "relative" names the samples
// to the zones by paths relative to the current folder, which is the one the
// instrument's folder and the samples' folder lie in.
// Calling thread; needs the application's libraries started.

#include <filesystem>
#include <string>

// Builds the instrument named `spec` in `folder` ("instrument/NAME.qzi" and
// "samples/") and gives its file in `instrument`; false with the reason in
// `error`.
bool BuildGateInstrument(const std::string& spec, const std::filesystem::path& folder,
                         std::filesystem::path& instrument, std::string& error);
