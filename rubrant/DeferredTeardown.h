// Holds the program's teardown back while a walk over the host registries is under way: a window
// call to a host lets sent messages in, and a WM_ENDSESSION among them would free the instances
// under the walk. The teardown then runs when the outermost walk ends.
#pragma once
#include <functional>
#include <utility>

namespace rubrant {

class TDeferredTeardown {
public:
    explicit TDeferredTeardown(std::function<void()> teardown) : teardown_(std::move(teardown)) {}
    TDeferredTeardown(const TDeferredTeardown&) = delete;
    TDeferredTeardown& operator=(const TDeferredTeardown&) = delete;

    // One walk; walks nest.
    class Scope {
    public:
        explicit Scope(TDeferredTeardown& owner) : owner_(owner) { ++owner_.depth_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope() {
            if (--owner_.depth_ == 0 && owner_.pending_) {
                owner_.pending_ = false;
                owner_.teardown_();
            }
        }

    private:
        TDeferredTeardown& owner_;
    };

    // Runs the teardown now, or when the outermost walk ends.
    void Request() {
        if (depth_ > 0) {
            pending_ = true;
            return;
        }
        teardown_();
    }
    bool Walking() const noexcept { return depth_ > 0; }

private:
    std::function<void()> teardown_;
    int depth_ = 0;
    bool pending_ = false;
};

}  // namespace rubrant
