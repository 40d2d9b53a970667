/*
 * Measures the volume part of a path, records where each later part ends, and searches for the
 * deepest existing level through a caller's test. Only offsets into the caller's text are kept.
 */
#include "status/L_PathParts.h"

namespace vesp {

std::size_t RootLength(std::string_view path) {
    const auto afterComponents = [path](std::size_t start, int components) {
        std::size_t pos = start;
        for (int i = 0; i < components; ++i) {
            const std::size_t slash = path.find('\\', pos);
            if (slash == std::string_view::npos) return path.size();
            pos = slash + 1;
        }
        return pos;
    };
    // Tested before the plain share form, which would take "?" and "UNC" as server and share.
    // "\\srv\share\a" gives 12; without a backslash after the share the whole path is the volume
    // part.
    if (path.starts_with("\\\\?\\UNC\\") || path.starts_with("\\\\.\\UNC\\")) return afterComponents(8, 2);
    if (path.starts_with("\\\\")) return afterComponents(2, 2);
    if (path.starts_with("\\")) return 1;
    if (path.size() >= 2 && path[1] == ':') return path.size() > 2 && path[2] == '\\' ? 3 : 2;
    return 0;
}

PathParts SplitPath(std::string_view path) {
    PathParts parts;
    parts.RootLength = RootLength(path);
    if (parts.RootLength == path.size()) return parts;
    for (std::size_t pos = parts.RootLength;;) {
        const std::size_t slash = path.find('\\', pos);
        if (slash == std::string_view::npos) {
            parts.Ends.push_back(path.size());
            return parts;
        }
        parts.Ends.push_back(slash);
        pos = slash + 1;
    }
}

std::size_t DeepestExisting(std::size_t count, const std::function<bool(std::size_t)>& exists) {
    // Levels up to found exist; levels from missing on do not (count + 1 stands for "below the last").
    std::size_t found = 0, missing = count + 1;
    // Upwards in doubling steps from the bottom, then halving the gap.
    for (std::size_t step = 1; missing > 1; step *= 2) {
        // With count 10 and level 6 the deepest, 10 and 8 fail and 4 holds; halving then asks 6
        // and 7 and returns 6. The floor of 1 keeps level 0 from being asked; count 0 asks
        // nothing.
        const std::size_t probe = missing > step ? missing - step : 1;
        if (exists(probe)) {
            found = probe;
            break;
        }
        missing = probe;
    }
    while (missing - found > 1) {
        const std::size_t middle = found + (missing - found) / 2;
        if (exists(middle))
            found = middle;
        else
            missing = middle;
    }
    return found;
}

}  // namespace vesp
