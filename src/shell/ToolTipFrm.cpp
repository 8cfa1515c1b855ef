/*
 * Shows a toolbar tip in a window that takes its size from the single label inside it, so a caller
 * that places the window by its size must set the text first.
 */
#include "shell/ToolTipFrm.h"

#include <QLabel>

ToolTipFrm::ToolTipFrm(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ToolTipFrm"));
    // Keeps the focus in the window the user works in when the tip appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("ToolTipLbl"));
    label_->setTextFormat(Qt::PlainText);
    label_->setFrameStyle(QFrame::Box | QFrame::Plain);
    label_->setLineWidth(1);
    label_->setMargin(1);
    label_->setAutoFillBackground(true);
    QPalette pal = label_->palette();
    pal.setColor(QPalette::Window, palette().color(QPalette::Base));
    pal.setColor(QPalette::WindowText, palette().color(QPalette::Text));
    label_->setPalette(pal);
    label_->move(0, 0);
}

void ToolTipFrm::SetTipText(const QString& text)
{
    label_->setText(text);
    label_->adjustSize();
    // No layout is used, so the window has to follow the label by hand.
    resize(label_->size());
}

QString ToolTipFrm::TipText() const { return label_->text(); }

void ToolTipFrm::ShowNoActivate()
{
    show();
    raise();
}
