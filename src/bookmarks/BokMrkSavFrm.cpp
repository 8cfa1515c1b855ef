/*
 * Lets the user tick which of the active document's bookmarks to save as audio files, and choose
 * the path prefix for their names. It writes no audio itself: after the dialog is accepted,
 * RowChecked and PrefixText give the choices. UpdateForm has to run first, as the constructor
 * leaves the list and the prefix empty. Browse then replaces the prefix, with NameForFilter seeing
 * to the file ending.
 */
#include "bookmarks/BokMrkSavFrm.h"

#include "bookmarks/BookmarksServices.h"
#include "document/Monks.h"
#include "document/SettingsGlobals.h"
#include "formats/OpenSaveClass.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "shell/GuideMessages.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {
// The common dialog's flags: no read-only box, only existing folders.
constexpr int32_t HideReadOnlyFlag = 0x4;
constexpr int32_t PathMustExistFlag = 0x800;

// The order matters. The dialog reports the chosen entry by its position from 1, and NameForFilter
// takes 2 as Wave, 3 as Mp3, 4 as Au and 5 as Raw or Snd. Reordering the entries here means
// changing its cases too.
const char* const PartFilter =
    "Audio files (Wav, Mp3, Au, Raw, Snd)|*.wav;*.Mp3;*.au;*.raw;*.snd|Wave files (Wav)|*.Wav|Mp3 files "
    "(Mp3)|*.Mp3|(Sun/Next) Sound Clip (Au)|*.au|Raw Sound file (Raw, Snd)|*.raw;*.snd|All files (*.*)|*.*";
} // namespace

BokMrkSavFrm::BokMrkSavFrm(QWidget* parent)
    : EntryDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("BokMrkSavFrm"));
    setWindowTitle(QStringLiteral(" Save bookmarked parts"));
    setModal(true);

    auto label = [this](int index, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(ControlName("Label1", index));
        l->setWordWrap(true);
        // Makes move events arrive with no button held, so that eventFilter can empty the guide
        // text as the mouse passes over.
        l->setMouseTracking(true);
        l->installEventFilter(this);
        return l;
    };

    auto* top = new QVBoxLayout(this);
    top->addWidget(label(0, "If you have made many bookmarks, you can save audio content of each bookmark to "
                            "different audio files in one go."));

    top->addWidget(new QLabel(QStringLiteral("File name prefix: (with path/folder name)"), this));
    auto* prefixRow = new QHBoxLayout;
    prefixTxt_ = new QLineEdit(this);
    prefixTxt_->setObjectName(QStringLiteral("PrefixTxt"));
    // The path can't be typed, so a new one comes only through Browse, which gives it an audio
    // ending.
    prefixTxt_->setReadOnly(true);
    // Being read-only does not turn the box grey by itself, so the background is set by hand.
    QPalette grey = prefixTxt_->palette();
    grey.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    prefixTxt_->setPalette(grey);
    prefixRow->addWidget(prefixTxt_, 1);
    auto* browse = new QPushButton(QStringLiteral("Browse"), this);
    browse->setObjectName(QStringLiteral("BrowseBtn"));
    prefixRow->addWidget(browse);
    top->addLayout(prefixRow);
    top->addWidget(new QLabel(QStringLiteral("Bookmark name will be added to this"), this));
    top->addWidget(label(1, "Use the browse button to choose the folder location and set the file name prefix. "
                            "[File name prefix] + [Bookmark name] will be the target file name."));

    top->addWidget(label(3, "Choose Bookmarks to save:"));
    auto* listRow = new QHBoxLayout;
    bokMrkLst_ = new QListWidget(this);
    bokMrkLst_->setObjectName(QStringLiteral("BokMrkLst"));
    listRow->addWidget(bokMrkLst_, 1);
    auto* side = new QVBoxLayout;
    const char* selectCaptions[] = {"Select all", "Clear all"};
    for (int i = 0; i <= 1; ++i) {
        auto* b = new QPushButton(QLatin1String(selectCaptions[i]), this);
        b->setObjectName(ControlName("SelectBtn", i));
        // The number is captured by value, as i is gone when the button is clicked: 0 selects all,
        // 1 clears all.
        connect(b, &QPushButton::clicked, this, [this, i] { SelectBtn_Click(i); });
        side->addWidget(b);
    }
    side->addWidget(label(2, "You can choose to save one or many bookmarks at a time. Select those in this list "
                             "and click OK. Checked items are selected."));
    side->addStretch(1);
    listRow->addLayout(side);
    top->addLayout(listRow, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkBtn"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    connect(browse, &QPushButton::clicked, this, &BokMrkSavFrm::BrowseBtn_Click);
    connect(ok, &QPushButton::clicked, this, &BokMrkSavFrm::accept);
    connect(cancel, &QPushButton::clicked, this, &BokMrkSavFrm::reject);
    resize(480, 420);
    // Freezes the size set just above, so the two calls must stay in this order.
    setFixedSize(size());
}

// Rebuilds the list from the active document with one row for each bookmark, in the order of
// Items, so row 0 is bookmark 1. With no document in use the list is left empty and the prefix is
// not touched.
void BokMrkSavFrm::UpdateForm()
{
    bokMrkLst_->clear();
    if (!MonkInUse(ActiveMonkNo))
        return;
    const MonkRecord& rec = Monks[size_t(ActiveMonkNo)];
    if (rec.Bookmarks.Count > 0) {
        // Undoes the disabling that an earlier call made for a document without bookmarks.
        bokMrkLst_->setEnabled(true);
        for (const BookmarkRec& b : rec.Bookmarks.Items) {
            // Giving the list as parent also appends the item to it.
            auto* item = new QListWidgetItem(b.Name, bokMrkLst_);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // The check box is drawn only once a check state is set. Each bookmark starts ticked.
            item->setCheckState(Qt::Checked);
        }
    } else {
        auto* item = new QListWidgetItem(QStringLiteral("No bookmarks"), bokMrkLst_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        bokMrkLst_->setEnabled(false);
    }
    // The document's own path stands as the prefix until Browse replaces it.
    prefixTxt_->setText(rec.FilePath);
}

// A row outside the list has no item and counts as not checked, so a caller need not test the
// range.
bool BokMrkSavFrm::RowChecked(int32_t row) const
{
    const QListWidgetItem* item = bokMrkLst_->item(row);
    return item && item->checkState() == Qt::Checked;
}

QString BokMrkSavFrm::PrefixText() const { return prefixTxt_->text(); }

// Adds the ending of the chosen filter unless the name already has it. The test ignores case but
// the name keeps its own. With filter 3, "take" gives "take.mp3" and "take.wav" gives
// "take.wav.mp3"; with filter 2, "TAKE.WAV" stays as it is.
QString BokMrkSavFrm::NameForFilter(const QString& name, int32_t filterIndex)
{
    const QString lower = name.toLower();
    switch (filterIndex) {
    case 2:
        return lower.endsWith(QLatin1String(".wav")) ? name : name + QStringLiteral(".wav");
    case 3:
        return lower.endsWith(QLatin1String(".mp3")) ? name : name + QStringLiteral(".mp3");
    case 4:
        return lower.endsWith(QLatin1String(".au")) ? name : name + QStringLiteral(".au");
    // Two endings are accepted here; any other name gets .snd.
    case 5:
        return lower.endsWith(QLatin1String(".raw")) || lower.endsWith(QLatin1String(".snd")) ? name
                                                                                             : name + QStringLiteral(".snd");
    // Covers the first entry, all audio files, and the last, all files. A name that IsAudioFileExt
    // accepts is kept, and others become wave files.
    default:
        return IsAudioFileExt(name) ? name : name + QStringLiteral(".wav");
    }
}

void BokMrkSavFrm::SelectBtn_Click(int index)
{
    for (int i = 0; i < bokMrkLst_->count(); ++i)
        bokMrkLst_->item(i)->setCheckState(index == 0 ? Qt::Checked : Qt::Unchecked);
}

void BokMrkSavFrm::BrowseBtn_Click()
{
    const auto& showSaveDialog = bookmarks::Services().showSaveDialog;
    // The dialog is supplied through the services. While none is set, Browse does nothing.
    if (!showSaveDialog)
        return;
    try {
        // The dialog gets both values by name and hands the choice back in them. They are locals,
        // so cancelling leaves the box unchanged.
        QString fileName = prefixTxt_->text();
        int32_t filterIndex = 1;
        // No overwrite prompt is requested, because the picked name is just a prefix and not the
        // file that gets written.
        if (!showSaveDialog(this, HideReadOnlyFlag | PathMustExistFlag, LastWaveDir, QLatin1String(PartFilter),
                            QStringLiteral("wav"), QStringLiteral("Select a wave file name as a prefix name to save"),
                            fileName, filterIndex))
            return;
        prefixTxt_->setText(NameForFilter(fileName, filterIndex));
    } catch (const std::exception& e) {
        // Stops exceptions here, since Qt does not support them leaving a slot.
        MsgBox(QString::fromUtf8(e.what()), vbOKOnly);
    }
}

// Empties the guide text when the mouse enters or moves over a hooked label, then lets the event
// go on to it.
bool BokMrkSavFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)
        StatusGuideShow(QString());
    return QDialog::eventFilter(watched, event);
}
