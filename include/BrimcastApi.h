// What libBrimcast.so shows to its callers. The library is built with hidden symbols;
// the exported functions and the classes the program shares with it carry this mark.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define BRIMCAST_API __attribute__((visibility("default")))
#else
#define BRIMCAST_API
#endif
