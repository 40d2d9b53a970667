// Shortening a path to a number of characters with the shell's "..." elision.
#pragma once
#include <string>

namespace rubrant_classic {

// At most width characters (width > 0); a text that fits comes back unchanged.
// Raises ApiError (source "CompactPath") when the shell refuses.
std::wstring CompactPath(const std::wstring& text, int width);

}  // namespace rubrant_classic
