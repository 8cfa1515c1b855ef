#pragma once
// What the capture processing asks of the recorder window: the state changes it
// decides chunk by chunk, and a message when a recording had to end early.

#include <QString>

class CaptureHost {
public:
    virtual ~CaptureHost() = default;
    virtual void RecordStart() = 0;
    virtual void RecordStop() = 0;
    virtual void RecordPause() = 0;
    virtual void RecordContinue() = 0;
    // Shown after RecordStop when a limit or a failure ended the recording.
    virtual void CaptureMessage(const QString& text) = 0;
};
