#pragma once

#include <cstring>

// Whether the bench is asked for a brief run (--smoke): the same code at a small size and with
// few rounds, which the tests run so that a bench that no longer runs to its end is seen. Its
// figures mean nothing.
inline bool smokeRun(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            return true;
    }
    return false;
}
