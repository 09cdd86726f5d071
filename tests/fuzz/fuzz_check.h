#pragma once
// The one way a fuzz target reports a broken promise: a line naming it, then abort,
// which libFuzzer records as a crash with its input.

#include <cstdio>
#include <cstdlib>

namespace tracemark {

inline void check(bool promise, const char* what) {
    if (!promise) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

}  // namespace tracemark
