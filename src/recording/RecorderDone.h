#pragma once
// Where the recording goes and what Done does with it: the insert point taken from
// the active document when the window opens (InitilizeForm), the bottom bar with
// Done, Cancel and Help, and Done itself: capture ends, the recording with its
// silences and bookmarks goes into the document as one undo step "Record", and the
// window closes; should that fail, the window comes back with the recording kept.

#include <QObject>

#include <cstdint>

class FileMemoClass;
class Recd_Frm;

class RecorderDone : public QObject {
    Q_OBJECT
public:
    explicit RecorderDone(Recd_Frm& frm);

    // Makes DoneBtnFrame with its buttons.
    void Build();
    // False: the user cancelled the selection step and nothing is to be done.
    bool InitilizeForm();
    // The engine's room for the recording, from the document and the marked silences.
    void ReserveUpdate();
    void DoneClick();
    void CancelClick();

    // The document recorded into; nullptr once it has gone.
    FileMemoClass* TargetDocument() const;
    int32_t DocSlot = 0;

private:
    bool insert();

    Recd_Frm& frm_;
};
