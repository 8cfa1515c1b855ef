#pragma once
// The recorder's Capture frame: the duration boxes, the insert point, the status
// line and the Start, Pause/Continue and Stop buttons; it shows what the
// RecorderStateMachine decides.

#include "recording/RecorderStateMachine.h"

class Recd_Frm;

class RecordingPanel : public RecorderStateView {
public:
    explicit RecordingPanel(Recd_Frm& frm);

    // Makes CaptureFrame with its controls; the buttons drive states.
    void Build(RecorderStateMachine& states);

    FileMemoClass* TargetDocument() override;
    void ShowRecording(bool recording) override;
    void EnableDone(bool on) override;
    void ShowStartCaption(const QString& text) override;
    void ShowPauseCaption(const QString& text) override;
    void ShowStatus(const QString& text) override;
    void ShowDuration(int index, const QString& text) override;
    void Message(const QString& text) override;

private:
    Recd_Frm& frm_;
};
