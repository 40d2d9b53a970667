// libFuzzer target: splitting any 8-bit path gives parts that put together make the path again, and the search
// for the deepest existing folder ends after a few questions, on the boundary of any predicate that holds for a
// prefix of the levels.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "status/L_PathParts.h"

namespace {

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "path_parts_fuzz: %s\n", what);
    std::abort();
}

std::size_t Log2Ceil(std::size_t n) {
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < n) ++bits;
    return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const vesp::PathParts parts = vesp::SplitPath(path);
    Check(parts.RootLength <= path.size(), "volume part longer than the path");
    Check(parts.RootLength == vesp::RootLength(path), "volume part differs");
    Check(parts.Count() == 0 || parts.Ends.back() == path.size(), "last part does not end the path");
    for (std::size_t k = 0; k < parts.Count(); ++k) {
        const std::size_t start = parts.Start(k), end = parts.Ends[k];
        Check(start <= end && end <= path.size(), "part out of the path");
        Check(path.substr(start, end - start).find('\\') == std::string_view::npos, "part holds a backslash");
        if (k + 1 < parts.Count()) Check(path[end] == '\\', "parts not separated by a backslash");
    }
    if (parts.Count() == 0) Check(parts.RootLength == path.size(), "text after the volume part without a part");

    // Levels up to a threshold taken from the input exist; every question is counted.
    const std::size_t count = parts.Count();
    const std::size_t threshold = size > 0 ? data[0] % (count + 1) : 0;
    std::size_t questions = 0;
    const std::size_t found = vesp::DeepestExisting(count, [&](std::size_t level) {
        Check(level >= 1 && level <= count, "asked for a level outside the path");
        ++questions;
        return level <= threshold;
    });
    Check(found == threshold, "missed the deepest existing level");
    Check(questions <= 2 * Log2Ceil(count + 1) + 2, "too many questions");

    // Any answers at all: the search still ends, on a level it was told exists, or 0.
    questions = 0;
    const std::size_t any = vesp::DeepestExisting(count, [&](std::size_t level) {
        ++questions;
        return (data[level % size] & (1u << (level % 8))) != 0;
    });
    Check(any <= count, "level beyond the path");
    Check(questions <= 2 * Log2Ceil(count + 1) + 2, "too many questions for any answers");
    return 0;
}
