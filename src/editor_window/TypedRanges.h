#pragma once
// One value of the selection or the view typed by the user, the Total, From or To
// (EnterSelectRange, EnterViewRange with DoWhat 0, 1, 2), through the shared
// duration entry dialog EntDurFrm: checked against the document in double
// precision (so a huge value is refused, never wrapped), stored in the record,
// noted in the history and redrawn. A refused value changes nothing and is told.

#include <cstdint>

class DocumentView;

class TypedRanges {
public:
    explicit TypedRanges(DocumentView& view);

    // Changes SelFrom/SelTo; a From after To, or a To before From, swaps them.
    void EnterSelectRange(int32_t DoWhat);
    // Changes ViewFrom/ViewLen and clears ViewWholeFile; the redraw clamps a view
    // that reaches past the end.
    void EnterViewRange(int32_t DoWhat);

private:
    // Shows the dialog with the reference value (samples) as the previous value.
    // False on Cancel; otherwise number is the samples box read as a number.
    bool AskValue(const char* caption, int64_t reference, double& number);

    DocumentView& view_;
};
