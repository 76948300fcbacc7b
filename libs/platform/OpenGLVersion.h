#pragma once
// The OpenGL version the machine's driver offers, asked through EGL on an
// off-screen context. EGL is loaded at run time, so that a machine without
// it, or with a driver that refuses, only answers 0.0.

#include <cstdint>

namespace platform {

struct OpenGLVersion {
    int32_t major = 0;
    int32_t minor = 0;
};

// Creates and drops a context each call: ask once and keep the answer.
OpenGLVersion probeOpenGLVersion();

// "4.6 (Compatibility Profile) Mesa 23.2" -> 4.6; "OpenGL ES 3.2 ..." -> 3.2;
// 0.0 for a text without a version.
OpenGLVersion parseOpenGLVersion(const char* text);

} // namespace platform
