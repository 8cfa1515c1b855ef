#pragma once
// One value of the selection or the view typed by the user, the Total, From or To
// (EnterSelectRange, EnterViewRange with DoWhat 0, 1, 2), through the shared
// duration entry dialog: checked against the document, stored in the record, noted
// in the history and redrawn.

#include <cstdint>

class WaveEditor_Frm;

class TypedRanges {
public:
    explicit TypedRanges(WaveEditor_Frm& frm);

    void EnterSelectRange(int32_t DoWhat);
    void EnterViewRange(int32_t DoWhat);

private:
    [[maybe_unused]] WaveEditor_Frm& frm_;
};
