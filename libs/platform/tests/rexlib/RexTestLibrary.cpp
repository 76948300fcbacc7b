// A stand-in for the REX shared library: the entry points the binding resolves,
// a version chosen at build time, and a loop of two mono slices whose samples
// tell which call made them.

#include <cstdint>
#include <cstring>

#ifndef REX_TEST_MAJOR
// One guard covers all three numbers: a build that sets REX_TEST_MAJOR has to set the other two as
// well. With none set the version is 1.7.0.
#define REX_TEST_MAJOR 1
#define REX_TEST_MINOR 7
#define REX_TEST_THIRD 0
#endif

namespace {
// Initialise calls minus uninitialise calls; REXCreate refuses to work unless it is above zero.
int gInitialised = 0;
struct Loop {
    int32_t size;
    int32_t rate;
};
} // namespace

extern "C" {

__attribute__((visibility("default"))) void REXGetVersion(int32_t* major, int32_t* minor, int32_t* third,
                                                          int32_t* fourth)
{
    *major = REX_TEST_MAJOR;
    *minor = REX_TEST_MINOR;
    *third = REX_TEST_THIRD;
    *fourth = 0;
}

__attribute__((visibility("default"))) char REXInitializeDLL()
{
    ++gInitialised;
    return 1;
}

__attribute__((visibility("default"))) void REXUninitializeDLL()
{
    --gInitialised;
}

__attribute__((visibility("default"))) int32_t REXCreate(void** handle, const char* image, int32_t size, void*,
                                                         void*)
{
    // The size is tested before the memcmp, so an image of 3 bytes is refused without reading past
    // its end. On refusal the caller's handle is left as it was.
    if (gInitialised <= 0 || size < 4 || std::memcmp(image, "REX2", 4) != 0)
        return 100;
    *handle = new Loop{size, 44100};
    return 1;
}

__attribute__((visibility("default"))) void REXDelete(void** handle)
{
    // Clearing the handle afterwards makes a second call delete null, which does nothing.
    delete static_cast<Loop*>(*handle);
    *handle = nullptr;
}

__attribute__((visibility("default"))) int32_t REXGetInfo(void* handle, int32_t size, void* info)
{
    // 36 bytes are the nine 32-bit values below; a caller whose structure has another size gets an
    // error instead of a partial copy.
    if (size != 36)
        return 101;
    const auto* loop = static_cast<Loop*>(handle);
    // The second value is 44100 until REXSetOutputSampleRate changes it, so a caller can see its
    // rate take effect.
    const int32_t values[9] = {1, loop->rate, 2, 120000, 120000, 4 * 15360, 4, 4, 16};
    std::memcpy(info, values, sizeof values);
    return 1;
}

__attribute__((visibility("default"))) int32_t REXGetInfoFromBuffer(int32_t, const char*, int32_t, void*)
{
    return 1;
}

__attribute__((visibility("default"))) int32_t REXGetCreatorInfo(void*, int32_t, void*)
{
    return 1;
}

__attribute__((visibility("default"))) int32_t REXGetSliceInfo(void*, int32_t slice, int32_t size, void* out)
{
    if (size != 8 || slice < 0 || slice > 1)
        return 102;
    // Slice 1 starts at 30720, halfway through the 4 * 15360 = 61440 given by REXGetInfo.
    const int32_t values[2] = {slice * 2 * 15360, 100};
    std::memcpy(out, values, sizeof values);
    return 1;
}

__attribute__((visibility("default"))) int32_t REXSetOutputSampleRate(void* handle, int32_t rate)
{
    static_cast<Loop*>(handle)->rate = rate;
    return 1;
}

__attribute__((visibility("default"))) int32_t REXRenderSlice(void*, int32_t slice, int32_t frames, float** buffers)
{
    // Slice 0 renders as 0.125 and slice 1 as 0.25, both exact in a float. Only the first buffer
    // is written, as the loop is mono.
    for (int32_t i = 0; i < frames; ++i)
        buffers[0][i] = float(slice + 1) / 8.0f;
    return 1;
}

#ifndef REX_TEST_INCOMPLETE
// Building with REX_TEST_INCOMPLETE leaves this one symbol out, which gives a library that loads
// but lacks an entry point.
__attribute__((visibility("default"))) int32_t REXStartPreview(void*)
{
    return 1;
}
#endif
__attribute__((visibility("default"))) int32_t REXStopPreview(void*)
{
    return 1;
}
__attribute__((visibility("default"))) int32_t REXRenderPreviewBatch(void*, int32_t, float**)
{
    return 1;
}
__attribute__((visibility("default"))) int32_t REXSetPreviewTempo(void*, int32_t)
{
    return 1;
}

} // extern "C"
