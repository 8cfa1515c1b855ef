#pragma once
// Helpers shared by the parts of the document store (FileMemoClass*.cpp).

#include <cstdint>

namespace filememo {

// Sets a flag for the life of a scope and restores it on every way out.
class FlagGuard {
public:
    FlagGuard(bool& flag, bool value)
        : flag_(flag)
        , old_(flag)
    {
        flag_ = value;
    }
    ~FlagGuard() { flag_ = old_; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& flag_;
    bool old_;
};

inline bool leftChosen(int32_t workChn) { return workChn == 0 || workChn == 1; }
inline bool rightChosen(int32_t workChn) { return workChn == 0 || workChn == 2; }

} // namespace filememo
