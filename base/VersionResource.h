// The version resource of a file, read through the wide calls (any path the system can open).
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class VersionResource {
public:
    // Nothing when the file has no version resource or it cannot be read.
    static std::optional<VersionResource> Read(const std::wstring& file);

    // A value of the string table of the first translation ("FileVersion", "LegalCopyright",
    // "Comments", ...); empty when it is missing.
    std::wstring String(std::wstring_view name) const;
    // The fixed file version: major, minor, release, build; zeros without a fixed block.
    std::array<std::uint16_t, 4> FileVersion() const noexcept { return fileVersion_; }

private:
    VersionResource() = default;
    std::vector<BYTE> block_;
    std::wstring stringPrefix_;  // "\StringFileInfo\llllcccc\", empty without a translation
    std::array<std::uint16_t, 4> fileVersion_{};
};

}  // namespace base
