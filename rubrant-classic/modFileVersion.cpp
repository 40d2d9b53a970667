#include "modFileVersion.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Text.h"

namespace rubrant_classic {

namespace {

std::wstring QueryString(const std::vector<char>& block, const std::string& key, const char* name) {
    const std::string query = "\\StringFileInfo\\" + key + "\\" + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), query.c_str(), &value, &length) || !value) return {};
    const char* text = static_cast<const char*>(value);
    const size_t end = strnlen(text, 255);
    return base::ToWide(std::string_view(text, end), CP_ACP);
}

}  // namespace

FileVersionStrings GetFileVersionStrings(const std::wstring& file) {
    FileVersionStrings result;
    const std::string path = base::ToNarrow(file, CP_ACP);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return result;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return result;
    void* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) || !translation ||
        length < 4)
        return result;
    WORD pair[2];
    std::memcpy(pair, translation, sizeof pair);
    char key[16];
    std::snprintf(key, sizeof key, "%08lX", (static_cast<unsigned long>(pair[0]) << 16) | pair[1]);

    result.Comments = QueryString(block, key, "Comments");
    result.CompanyName = QueryString(block, key, "CompanyName");
    result.FileDescription = QueryString(block, key, "FileDescription");
    result.FileVersion = QueryString(block, key, "FileVersion");
    result.InternalName = QueryString(block, key, "InternalName");
    result.LegalCopyright = QueryString(block, key, "LegalCopyright");
    result.LegalTrademarks = QueryString(block, key, "LegalTrademarks");
    result.OriginalFilename = QueryString(block, key, "OriginalFilename");
    result.PrivateBuild = QueryString(block, key, "PrivateBuild");
    result.ProductName = QueryString(block, key, "ProductName");
    result.ProductVersion = QueryString(block, key, "ProductVersion");
    result.SpecialBuild = QueryString(block, key, "SpecialBuild");
    result.Result = kVersionRead;
    return result;
}

}  // namespace rubrant_classic
