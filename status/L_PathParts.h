// How an 8-bit path from the host splits into the volume part and the parts between backslashes, and the search
// for the deepest of its folders that exists. No Windows headers: the file-name resolver uses it and the fuzzer
// drives it natively.
#pragma once
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace vesp {

// Length of the part that names a volume and is never resolved by listing: "C:\", "C:", "\", "\\server\share\",
// "\\?\UNC\server\share\"; 0 for a relative path. The other prefixed forms ("\\?\C:\", "\\.\Volume{...}\") have
// the shape of a share and end the same way.
std::size_t RootLength(std::string_view path);

// The text after the volume part, split at every backslash; empty parts are kept ("a\\b\" has the parts a, "", b,
// ""). Part k (from 0) is path[Start(k), Ends[k]); the path up to and including part k is path[0, Ends[k]).
struct PathParts {
    std::size_t RootLength = 0;
    std::vector<std::size_t> Ends;

    std::size_t Start(std::size_t k) const noexcept { return k == 0 ? RootLength : Ends[k - 1] + 1; }
    std::size_t Count() const noexcept { return Ends.size(); }
};

// Linear in the path's length.
PathParts SplitPath(std::string_view path);

// The largest level in 1..count for which exists(level) holds, or 0 when none does, asking O(log count) times.
// It relies on a deeper level existing only when the levels above it do, as folders do; the levels next to count
// are asked first, so a path that misses only its last parts costs as few questions as walking up would.
std::size_t DeepestExisting(std::size_t count, const std::function<bool(std::size_t)>& exists);

}  // namespace vesp
