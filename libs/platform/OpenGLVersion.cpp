#include "platform/OpenGLVersion.h"

#include "platform/DynamicLibrary.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr unsigned kGlVersion = 0x1F02;
constexpr unsigned kGlNoError = 0;

struct EglEntries {
    decltype(&eglGetProcAddress) getProcAddress = nullptr;
    decltype(&eglGetDisplay) getDisplay = nullptr;
    decltype(&eglInitialize) initialize = nullptr;
    decltype(&eglTerminate) terminate = nullptr;
    decltype(&eglBindAPI) bindApi = nullptr;
    decltype(&eglChooseConfig) chooseConfig = nullptr;
    decltype(&eglCreateContext) createContext = nullptr;
    decltype(&eglDestroyContext) destroyContext = nullptr;
    decltype(&eglCreatePbufferSurface) createPbuffer = nullptr;
    decltype(&eglDestroySurface) destroySurface = nullptr;
    decltype(&eglMakeCurrent) makeCurrent = nullptr;
    decltype(&eglQueryString) queryString = nullptr;

    template <typename T> bool find(void* library, const char* name, T& entry)
    {
        entry = reinterpret_cast<T>(findLibrarySymbol(library, name));
        return entry != nullptr;
    }

    bool load(void* library)
    {
        return find(library, "eglGetProcAddress", getProcAddress) && find(library, "eglGetDisplay", getDisplay) &&
               find(library, "eglInitialize", initialize) && find(library, "eglTerminate", terminate) &&
               find(library, "eglBindAPI", bindApi) && find(library, "eglChooseConfig", chooseConfig) &&
               find(library, "eglCreateContext", createContext) && find(library, "eglDestroyContext", destroyContext) &&
               find(library, "eglCreatePbufferSurface", createPbuffer) &&
               find(library, "eglDestroySurface", destroySurface) && find(library, "eglMakeCurrent", makeCurrent) &&
               find(library, "eglQueryString", queryString);
    }
};

// The display without a window system where the driver offers one, so that
// the probe needs no X server.
EGLDisplay openDisplay(const EglEntries& egl)
{
    const char* clientExtensions = egl.queryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (clientExtensions != nullptr && std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless") != nullptr) {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            egl.getProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay != nullptr) {
            EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (display != EGL_NO_DISPLAY)
                return display;
        }
    }
    return egl.getDisplay(EGL_DEFAULT_DISPLAY);
}

OpenGLVersion readVersion(const EglEntries& egl, EGLDisplay display)
{
    using GetString = const unsigned char* (*)(unsigned);
    using GetError = unsigned (*)();
    const auto getString = reinterpret_cast<GetString>(egl.getProcAddress("glGetString"));
    const auto getError = reinterpret_cast<GetError>(egl.getProcAddress("glGetError"));
    if (getString == nullptr || getError == nullptr)
        return {};
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (egl.chooseConfig(display, configAttributes, &config, 1, &configs) != EGL_TRUE || configs < 1)
        return {};
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface surface = egl.createPbuffer(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE)
        return {};
    OpenGLVersion version;
    EGLContext context = egl.createContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context != EGL_NO_CONTEXT) {
        if (egl.makeCurrent(display, surface, surface, context) == EGL_TRUE) {
            const OpenGLVersion read = parseOpenGLVersion(reinterpret_cast<const char*>(getString(kGlVersion)));
            // Kept only when reading it raised no error.
            if (getError() == kGlNoError)
                version = read;
            egl.makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        egl.destroyContext(display, context);
    }
    egl.destroySurface(display, surface);
    return version;
}

} // namespace

OpenGLVersion parseOpenGLVersion(const char* text)
{
    if (text == nullptr)
        return {};
    const char* digits = text;
    while (*digits != '\0' && (*digits < '0' || *digits > '9'))
        ++digits;
    char* end = nullptr;
    const long major = std::strtol(digits, &end, 10);
    if (end == digits || *end != '.' || end[1] < '0' || end[1] > '9')
        return {};
    return {int32_t(major), int32_t(std::strtol(end + 1, nullptr, 10))};
}

OpenGLVersion probeOpenGLVersion()
{
    // Left loaded: drivers do not all survive being unloaded and loaded again.
    static void* const library = loadDynamicLibrary("libEGL.so.1");
    EglEntries egl;
    if (library == nullptr || !egl.load(library))
        return {};
    EGLDisplay display = openDisplay(egl);
    if (display == EGL_NO_DISPLAY)
        return {};
    EGLint major = 0;
    EGLint minor = 0;
    if (egl.initialize(display, &major, &minor) != EGL_TRUE)
        return {};
    OpenGLVersion version;
    if (egl.bindApi(EGL_OPENGL_API) == EGL_TRUE)
        version = readVersion(egl, display);
    egl.terminate(display);
    return version;
}

} // namespace platform
