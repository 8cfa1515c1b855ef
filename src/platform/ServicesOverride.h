#pragma once
// Swaps a layer's services for the life of a scope: the whole struct is saved,
// fields may then be assigned through the override, and the saved struct is put
// back on destruction. Nested overrides unwind in order, so a view that swaps
// itself in over another (a throttling decorator, a test spy) needs nothing else.

template <class T>
class ServicesOverride {
public:
    explicit ServicesOverride(T& live) : live_(live), saved_(live) {}
    ~ServicesOverride() { live_ = saved_; }
    ServicesOverride(const ServicesOverride&) = delete;
    ServicesOverride& operator=(const ServicesOverride&) = delete;

    T* operator->() const { return &live_; }
    T& operator*() const { return live_; }

private:
    T& live_;
    T saved_;
};
