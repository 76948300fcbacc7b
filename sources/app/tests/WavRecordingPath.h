#pragma once
// Points the WAV-file device at a test's file while this lives. Afterwards a
// later recording of the same test program goes to the data folder again
// instead of making the test's removed folder anew.

#include "platform/WavFileAudioDriver.h"

#include <string>

namespace app_test {

class WavRecordingPath {
public:
    explicit WavRecordingPath(const std::string& path) { platform::audio::setWavFilePath(path); }
    ~WavRecordingPath() { platform::audio::setWavFilePath({}); }
    WavRecordingPath(const WavRecordingPath&) = delete;
    WavRecordingPath& operator=(const WavRecordingPath&) = delete;
};

} // namespace app_test
