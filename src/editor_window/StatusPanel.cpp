#include "editor_window/StatusPanel.h"

#include "editor_window/LabelFont.h"
#include "editor_window/WaveEditorControls.h"
#include "editor_window/WaveEditor_Frm.h"
#include "platform/ControlName.h"
#include "platform/Twips.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QToolBar>

#include <utility>

namespace {

// Design height in twips.
constexpr double BottomFrameHeightTw = 555;

} // namespace

StatusPanel::StatusPanel(WaveEditor_Frm& frm, WaveEditorControls& ui)
    : frm_(frm), ui_(ui)
{
}

void StatusPanel::Build(int32_t Width)
{
    ui_.bottomFrame = new QFrame(&frm_);
    ui_.bottomFrame->setObjectName(QStringLiteral("Bottom_Frame"));
    ui_.bottomFrame->resize(Width, PixelsY(frm_, BottomFrameHeightTw));

    ui_.mouseToolbar = new QToolBar(ui_.bottomFrame);
    ui_.mouseToolbar->setObjectName(QStringLiteral("MouseToolbar"));
    const std::pair<const char*, const char*> keys[] = {
        {"SelBoth", "Select Both Channels"},
        {"SelSingle1", "Select Only Left Channel"},
        {"SelSingle2", "Select Only Right Channel"},
    };
    for (const auto& [key, tip] : keys) {
        QAction* a = ui_.mouseToolbar->addAction(QString());
        a->setObjectName(QString::fromLatin1(key));
        a->setToolTip(QString::fromLatin1(tip));
    }
    ui_.mouseToolbar->adjustSize();

    auto frame = [this](const char* name, double left, double top, double w, double h) {
        auto* f = new QFrame(ui_.bottomFrame);
        f->setObjectName(QString::fromLatin1(name));
        f->setFrameShape(QFrame::NoFrame);
        f->setGeometry(PixelsX(frm_, left), PixelsY(frm_, top), PixelsX(frm_, w), PixelsY(frm_, h));
        return f;
    };
    auto label = [this](QFrame* parent, const QString& name, double left, double top, double w, const char* text,
                        const char* tip, bool heading, bool bold = false) {
        auto* l = new QLabel(QString::fromLatin1(text), parent);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setFont(LabelFont(bold));
        l->setAlignment((heading ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignVCenter);
        l->setGeometry(PixelsX(frm_, left), PixelsY(frm_, top), PixelsX(frm_, w), PixelsY(frm_, 195));
        if (*tip)
            l->setToolTip(QString::fromLatin1(tip));
        return l;
    };

    ui_.displayFrame2 = frame("DisplayFrame2", 1680, 120, 4665, 405);
    QFrame* const f2 = ui_.displayFrame2;
    ui_.displayFmtSmpLbl[0] = label(f2, ControlName("DisplayFmtSmpLbl", 0), 15, 0, 1125, "Sampling Rate:", "", true);
    ui_.displayFmtSmpLbl[1] = label(f2, ControlName("DisplayFmtSmpLbl", 1), 1155, 0, 1335, "", "Hz", false);
    ui_.displayFmtBitsLbl[0] = label(f2, ControlName("DisplayFmtBitsLbl", 0), 15, 210, 1125, "Format Bits:", "", true);
    ui_.displayFmtBitsLbl[1] = label(f2, ControlName("DisplayFmtBitsLbl", 1), 1155, 210, 1335, "", "Bits", false);
    ui_.displayDurTimLbl[0] = label(f2, ControlName("DisplayDurTimLbl", 0), 2520, 0, 765, "Duration:", "", true);
    ui_.displayDurTimLbl[1] = label(f2, ControlName("DisplayDurTimLbl", 1), 3300, 0, 1335, "", "h:m:s", false);
    ui_.displayDurSmpLbl[0] = label(f2, ControlName("DisplayDurSmpLbl", 0), 2520, 210, 765, "Samples:", "", true);
    ui_.displayDurSmpLbl[1] =
        label(f2, ControlName("DisplayDurSmpLbl", 1), 3300, 210, 1335, "", "Total no. of Samples", false);

    ui_.displayFrame = frame("DisplayFrame", 7560, 120, 3615, 405);
    const char* const tips[4] = {"Total", "From", "To", "To"};
    const double lefts[4] = {2685, 825, 1755, 15};
    const double widths[4] = {915, 915, 915, 795};
    for (int k = 0; k < 4; ++k) {
        ui_.selectLbl[size_t(k)] = label(ui_.displayFrame, ControlName("SelectLbl", k), lefts[k], 0, widths[k],
                                         k == 3 ? "Selection:" : "", tips[k], k == 3, k == 0);
        ui_.viewLbl[size_t(k)] = label(ui_.displayFrame, ControlName("ViewLbl", k), lefts[k], 210, widths[k],
                                       k == 3 ? "View:" : "", tips[k], k == 3, k == 0);
    }
}

void StatusPanel::RefreshDisplayStatus(bool) {}

void StatusPanel::ShowFormatOnStatusBar() {}
