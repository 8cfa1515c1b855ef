#pragma once
// The note shown after a copy onto the private clipboard: two lines the caller
// fills (what was copied, its duration and samples) above a fixed hint that the
// clip can be pasted in any window or other running editor.

#include <QDialog>

class QLabel;

class CopiedFrm : public QDialog {
    Q_OBJECT
public:
    explicit CopiedFrm(QWidget* parent = nullptr);

    // Index 0 and 1: the caller's lines; 2: the fixed note.
    QLabel* SamplesLbl(int index) const { return samplesLbl_[index]; }

    // Shows the note modally with the two lines; returns when the user closes it.
    static void ShowNote(QWidget* parent, const QString& line0, const QString& line1);

private:
    QLabel* samplesLbl_[3] = {};
};
