/*
 * Computes full scale for a bit depth and maps one pass's progress onto its part of the shared
 * bar, taking the start from the bar itself when the pass begins.
 */
#include "effects/EffectsCommon.h"

#include "storage/Progress.h"

#include <cmath>

namespace effects {

int32_t FullScale(int32_t bits)
{
    return int32_t(std::nearbyint(std::pow(256.0, double(bits) / 8.0) / 2.0 - 1.0));
}

ProgressShare::ProgressShare(float share, bool enabled) : share_(share), enabled_(enabled)
{
    if (!enabled_)
        return;
    base_ = progress::Get();
    if (!progress::Visible()) {
        progress::Show(progress::BarColor());
        shown_ = true;
        if (base_ != 0)
            progress::Set(base_);
    }
}

ProgressShare::~ProgressShare()
{
    if (shown_)
        progress::Hide();
}

void ProgressShare::Set(double done, double total)
{
    // A zero total is skipped, so nothing divides by it. With base 0.5 and share 0.5, 1 of 2 done
    // shows 0.75.
    if (enabled_ && total > 0)
        progress::Set(float(base_ + share_ * done / total));
}

void ProgressShare::SetAbsolute(float v)
{
    if (enabled_)
        progress::Set(v);
}

void ProgressShare::Finish()
{
    if (enabled_)
        progress::Set(base_ + share_);
}

} // namespace effects
