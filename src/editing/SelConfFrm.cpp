/*
 * Builds and drives the one dialog that offers substitutes when a command's need and the current
 * selection do not match. The constructor lays out every frame from one table, hidden and stacked
 * in a single grid cell. The caller then sets SelectNeed and SelectAvailable, calls UpdateForm to
 * show the frame that FrameFor picks, runs the dialog and reads ChosenOption. A caption's position
 * in the table is the option number the selection step acts on, so the table, the Frame enum and
 * Substitute must change together.
 */
#include "editing/SelConfFrm.h"

#include "platform/ControlName.h"
#include "shell/GuideMessages.h"
#include "shell/HelpFrm.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The QPointer turns null when the dialog is destroyed, for instance along with its parent window,
// so the next Instance makes a fresh one (first options chosen again) instead of returning a
// dangling pointer.
QPointer<SelConfFrm>& TheDialog()
{
    static QPointer<SelConfFrm> dialog;
    return dialog;
}

// frame and options become object names, options with the option's index through ControlName;
// captions stand in option order.
struct FrameDef {
    const char* frame;
    const char* options;
    std::vector<const char*> captions;
};

const std::array<FrameDef, SelConfFrm::FrameCount>& FrameDefs()
{
    // Entries follow the order of SelConfFrm::Frame, because the constructor looks them up by that
    // number. An entry too few would still compile and leave the last frame without a name or
    // options.
    static const std::array<FrameDef, SelConfFrm::FrameCount> defs = {{
        {"OneZeroFrame", "OneZeroOpn", {"Use the Start point of the File", "Use the End point of the File"}},
        {"OneTwoFrame", "OneTwoOpn", {"Use the Start point of the Selection", "Use the End point of the Selection"}},
        {"TwoZeroFrame", "TwoZeroOpn", {"Use the Start and End points of the File (Select All)"}},
        {"TwoOneFrame", "TwoOneOpn",
         {"Select from this Point to the End of the File", "Select from Start of the File to this Point",
          "Use the Start and End points of the File (Select All)", "Force to select just one point as Range"}},
        {"ThreeZeroFrame", "ThreeZeroOpn",
         {"Use the Start point of the File", "Use the End point of the File",
          "Use the Start and End points of the File (Select All)"}},
    }};
    return defs;
}

const QString OptionHint = QStringLiteral("Choose select option");

} // namespace

SelConfFrm* SelConfFrm::Instance(QWidget* owner)
{
    QPointer<SelConfFrm>& d = TheDialog();
    // Giving the window flags again keeps this a top-level dialog: the setParent overload without
    // them clears the flags and would embed it in the owner. A null owner leaves the present
    // parent in place.
    if (!d)
        d = new SelConfFrm(owner);
    else if (owner && d->parentWidget() != owner)
        d->setParent(owner, d->windowFlags()); // the options stay as chosen
    return d;
}

SelConfFrm* SelConfFrm::Existing() { return TheDialog(); }

SelConfFrm::SelConfFrm(QWidget* owner)
    : EntryDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("SelConfFrm"));
    // Modal to the main window only: the help it opens stays usable.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral(" Confirm Selection"));
    // Without tracking, Qt sends mouse moves only while a button is down, so the hints would not
    // follow the pointer. Each control needs this and the event filter as well.
    setMouseTracking(true);
    // The dialog filters its own events too, so a move over its bare surface reaches eventFilter
    // and replaces the last control's hint with an empty one.
    installEventFilter(this);

    auto plain = [this](const QString& name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        l->setMouseTracking(true);
        l->installEventFilter(this);
        return l;
    };

    auto* top = new QVBoxLayout(this);
    needLbl_ = plain(QStringLiteral("NeedLbl"), QString());
    availLbl_ = plain(QStringLiteral("AvailLbl"), QString());
    QFont bold = needLbl_->font();
    bold.setBold(true);
    needLbl_->setFont(bold);
    top->addWidget(needLbl_);
    top->addWidget(availLbl_);

    // Every frame stands in the same cell: the one shown is always at the same spot,
    // and the dialog is as wide as one frame.
    auto* frameCell = new QGridLayout;
    for (int f = 0; f < FrameCount; ++f) {
        const FrameDef& def = FrameDefs()[size_t(f)];
        auto* frame = new QWidget(this);
        frame->setObjectName(QLatin1String(def.frame));
        frame->setMouseTracking(true);
        frame->installEventFilter(this);
        auto* column = new QVBoxLayout(frame);
        for (size_t i = 0; i < def.captions.size(); ++i) {
            // Radio buttons exclude each other among siblings, so having the frame as parent makes
            // each frame a group of its own: a choice in one leaves the others alone.
            auto* option = new QRadioButton(QLatin1String(def.captions[i]), frame);
            option->setObjectName(ControlName(def.options, int(i)));
            option->setChecked(i == 0);
            option->setMouseTracking(true);
            option->installEventFilter(this);
            hints_.insert(option, OptionHint);
            column->addWidget(option);
            // Pushed in caption order, so the index in this list is the number ChosenOption
            // returns.
            options_[size_t(f)].push_back(option);
        }
        frameCell->addWidget(frame, 0, 0, Qt::AlignLeft | Qt::AlignTop);
        frames_[size_t(f)] = frame;
        frame->hide();
    }
    top->addLayout(frameCell);

    top->addWidget(plain(QStringLiteral("Label1"),
                         QStringLiteral("Choose your option and click OK, or Cancel to select again.")));
    howToSelLbl_ = plain(QStringLiteral("HowToSelLbl"), QStringLiteral("How to select ?"));
    QFont link = howToSelLbl_->font();
    link.setUnderline(true);
    howToSelLbl_->setFont(link);
    QPalette blue = howToSelLbl_->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    howToSelLbl_->setPalette(blue);
    howToSelLbl_->setCursor(Qt::PointingHandCursor);
    hints_.insert(howToSelLbl_, QStringLiteral("Click for help about selecting methods."));
    top->addWidget(howToSelLbl_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Push buttons in a dialog are auto-default unless told otherwise; with that on, Cancel would
    // take over the Enter key from OK on getting the focus.
    cancel->setAutoDefault(false);
    for (QPushButton* b : {ok, cancel}) {
        b->setMouseTracking(true);
        b->installEventFilter(this);
        row->addWidget(b);
    }
    top->addLayout(row);
    // The dialog keeps to its layout's size hint, so it resizes itself when UpdateForm shows a
    // taller frame or a longer label, and the user cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, &SelConfFrm::accept);
    connect(cancel, &QPushButton::clicked, this, &SelConfFrm::reject);
}

// A pair that needs no substitute gives -1, such as need 2 with kind 2. Need 3 gives ThreeZero
// whatever the kind, as the selection step asks for it only when nothing is selected.
int SelConfFrm::FrameFor(int32_t need, int32_t kind)
{
    switch (need) {
    case 1: return kind == 0 ? OneZero : kind == 2 ? OneTwo : -1;
    case 2: return kind == 0 ? TwoZero : kind == 1 ? TwoOne : -1;
    case 3: return ThreeZero;
    default: return -1;
    }
}

// frame must be a real frame number: the -1 of FrameFor would index far outside the array, so
// SelectionForOperation tests for it first.
int SelConfFrm::ChosenOption(int frame) const
{
    const std::vector<QRadioButton*>& options = options_[size_t(frame)];
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i]->isChecked())
            return int(i);
    return int(options.size()) - 1;
}

void SelConfFrm::UpdateForm()
{
    switch (SelectNeed) {
    case 1: needLbl_->setText(QStringLiteral("This needs One Point")); break;
    case 2: needLbl_->setText(QStringLiteral("This needs Two Points/Range Selection")); break;
    case 3: needLbl_->setText(QStringLiteral("This needs One or Two Points Selection")); break;
    default: break;
    }
    switch (SelectAvailable) {
    case 0: availLbl_->setText(QStringLiteral("Currently you have not selected any Point/Range")); break;
    case 1: availLbl_->setText(QStringLiteral("Currently you selected One Point")); break;
    case 2: availLbl_->setText(QStringLiteral("Currently you selected Two Points/Range")); break;
    default: break;
    }
    // With -1 no frame number matches in the loop below, so all of them end up hidden.
    const int shown = FrameFor(SelectNeed, SelectAvailable);
    for (int f = 0; f < FrameCount; ++f)
        frames_[size_t(f)]->setVisible(f == shown);
}

void SelConfFrm::HowToSelLbl_Click() { HelpShowTopic(HelpTopicHowToSelect); }

bool SelConfFrm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        // A move a control ignores travels on to its parents; only the widget under
        // the pointer gives the hint.
        QWidget* under = childAt(mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()));
        // childAt gives null over the bare surface, which then counts as the dialog itself. A
        // widget without an entry in hints_ yields an empty text, which takes the place of the
        // previous hint.
        if (watched == (under ? static_cast<QObject*>(under) : this))
            StatusGuideShow(hints_.value(watched));
        break;
    }
    case QEvent::MouseButtonRelease:
        // A QLabel has no click signal, so the release of the left button stands in for one.
        if (watched == howToSelLbl_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            HowToSelLbl_Click();
        break;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}
