#pragma once
// TESSARO_ADDRESS_SANITIZER is defined when AddressSanitizer is on; gcc and
// clang announce it differently.

#if defined(__SANITIZE_ADDRESS__)
#define TESSARO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARO_ADDRESS_SANITIZER 1
#endif
#endif
