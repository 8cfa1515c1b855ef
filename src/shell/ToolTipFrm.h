#pragma once
// The toolbar buttons' own tool-tip window: one framed label, a frameless top-most
// window that never takes the activation. The picture-button engine texts, places,
// shows and hides it.

#include <QWidget>

class QLabel;

class ToolTipFrm : public QWidget {
    Q_OBJECT
public:
    explicit ToolTipFrm(QWidget* parent = nullptr);

    // The label's text, shown as plain text; the window takes the label's size.
    void SetTipText(const QString& text);
    QString TipText() const;
    QLabel* ToolTipLbl() const { return label_; }

    // Shows the window at its place without activating it, above other windows.
    void ShowNoActivate();

private:
    QLabel* label_;
};
