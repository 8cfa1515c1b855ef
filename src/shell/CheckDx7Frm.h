#pragma once
// The notice that recommends a sound driver of DirectX 7 class: it tells the user
// what the sound system check found. Start-up shows it once when only the simple
// player is available; the recorder shows it when capture is not available.

#include <QDialog>

#include <cstdint>

class QLabel;

class CheckDx7Frm : public QDialog {
    Q_OBJECT
public:
    // Runs the check and words the message; show it with exec().
    explicit CheckDx7Frm(QWidget* parent = nullptr);

    // The message for a version number (0: the check failed).
    static QString MessageFor(int32_t version);

private:
    int32_t DirectXVersionGet() const;
};
