// Reports a recurring failure once until it clears: a hung host or a broken process-id file
// would otherwise open a new error box on every timer tick, each nested in the last.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace rubrant {

class TErrorLatch {
public:
    // Keys are instance serials (vesp::TInstance::Serial), never reused, so a new instance never
    // finds the failure of an old one; 0 is free for a failure of no instance.
    using Key = std::uint64_t;

    // True when the failure is new for this key (none latched, or a different text); latches it.
    bool ShouldReport(Key key, const std::wstring& text) {
        auto [it, added] = latched_.try_emplace(key, text);
        if (added) return true;
        if (it->second == text) return false;
        it->second = text;
        return true;
    }
    // The operation for this key reached its target: its next failure is reported again.
    void Clear(Key key) { latched_.erase(key); }
    // Drops the entries of every key not in live (instances that are gone).
    void Retain(const std::set<Key>& live) {
        std::erase_if(latched_, [&live](const auto& entry) { return !live.contains(entry.first); });
    }
    size_t size() const noexcept { return latched_.size(); }

private:
    std::map<Key, std::wstring> latched_;
};

}  // namespace rubrant
