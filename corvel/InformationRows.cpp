#include "corvel/InformationRows.h"

namespace corvel {
namespace {

bool NeedsQuotes(const std::wstring& entry) {
    for (wchar_t c : entry)
        if (c <= L' ' || c == L',' || c == L'"') return true;
    return false;
}

std::wstring ListOrNone(const std::vector<std::wstring>& entries, const wchar_t* none) {
    return entries.empty() ? std::wstring(none) : DelimitedText(entries);
}

}  // namespace

std::wstring DelimitedText(const std::vector<std::wstring>& entries) {
    std::wstring text;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) text += L',';
        const std::wstring& entry = entries[i];
        if (!NeedsQuotes(entry)) {
            text += entry;
            continue;
        }
        text += L'"';
        for (wchar_t c : entry) {
            if (c == L'"') text += L'"';
            text += c;
        }
        text += L'"';
    }
    return text;
}

std::vector<TGridRow> InitialInformationRows() {
    return {{L"Name", L""}, {L"Language", L""}, {L" ", L""}, {L"Commands", L""}, {L"Keys", L""}, {L"Updates", L""}};
}

std::vector<TGridRow> InformationRows(const TScriptInfo& script) {
    std::vector<TGridRow> rows{{L"Name", script.Name}, {L"Language", script.Language}, {L" ", L""}};
    if (script.IsLibrary) {
        for (size_t i = 0; i < script.Procedures.size(); ++i)
            rows.emplace_back(i == 0 ? L"Functions" : L"", script.Procedures[i]);
        return rows;
    }
    rows.emplace_back(L"Commands", ListOrNone(script.Commands, L"(none)"));
    std::wstring keys;
    if (!script.Keys.empty())
        keys = DelimitedText(script.Keys);
    else
        keys = script.HandlesEveryKey ? L"(all)" : L"(none)";
    rows.emplace_back(L"Keys", keys);
    rows.emplace_back(L"Updates", script.HasUpdate ? L"Yes" : L"No");
    return rows;
}

}  // namespace corvel
