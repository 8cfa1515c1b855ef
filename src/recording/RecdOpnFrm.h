#pragma once
// " Advanced Recording Options:", the recorder's More Options dialog: the silence
// hot keys 1 to 5 with their seconds, and the bookmark hot keys B and N.

#include "platform/EntryDialog.h"

#include <array>

class QCheckBox;
class QLineEdit;
struct RecordSettings;

class RecdOpnFrm : public EntryDialog {
    Q_OBJECT
public:
    explicit RecdOpnFrm(QWidget* parent = nullptr);

    // k = 1..5; i = 1 (B) or 2 (N).
    QCheckBox* InstSilenChk(int k) const;
    QLineEdit* InstSilenTxt(int k) const;
    QCheckBox* InstBkMrkChk(int i) const;
};

// The More Options step: fills the dialog from s, shows it modally centred on
// parent and, on OK, takes its values back into s. True when OK was clicked.
bool RecdOpnFrmRun(RecordSettings& s, QWidget* parent);
