#pragma once
// TESSARO_ADDRESS_SANITIZER is defined when AddressSanitizer is on,
// TESSARO_THREAD_SANITIZER when ThreadSanitizer is; gcc and clang announce
// them differently. TESSARO_SANITIZER_OWNS_MALLOC is defined with either: the
// sanitizer's allocator serves malloc and new, and a program must not replace
// them.

#if defined(__SANITIZE_ADDRESS__)
#define TESSARO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARO_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define TESSARO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSARO_THREAD_SANITIZER 1
#endif
#endif

#if defined(TESSARO_ADDRESS_SANITIZER) || defined(TESSARO_THREAD_SANITIZER)
#define TESSARO_SANITIZER_OWNS_MALLOC 1
#endif
