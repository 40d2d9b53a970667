// Reports a recurring failure once until it clears: a hung host or a broken process-id file
// would otherwise open a new error box on every timer tick, each nested in the last.
#pragma once
#include <map>
#include <string>

namespace rubrant {

class TErrorLatch {
public:
    // True when the failure is new for this key (none latched, or a different text); latches it.
    bool ShouldReport(const void* key, const std::wstring& text) {
        auto [it, added] = latched_.try_emplace(key, text);
        if (added) return true;
        if (it->second == text) return false;
        it->second = text;
        return true;
    }
    // The operation for this key succeeded: its next failure is reported again.
    void Clear(const void* key) { latched_.erase(key); }

private:
    std::map<const void*, std::wstring> latched_;
};

}  // namespace rubrant
