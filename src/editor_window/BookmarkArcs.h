#pragma once
// The document's bookmarks drawn into the bookmark band of the channel pictures
// (DrawBookmarks), with names and remarks, the per-column map of which mark lies
// under the pointer, the square BookMrkSqrPic on the current bookmark that opens
// into the eight-button toolbar BmToolBarPic, and the first-use hints about
// bookmarks.

#include <QObject>
#include <QPointer>
#include <QStaticText>
#include <QString>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class DocumentView;
class MotherFrm;
class PictureButton;
struct WaveEditorControls;

// One mark covering a pixel column: the bookmark's number and the y of its top there.
struct BmHitEntry {
    int32_t BmIndex = 0;
    int32_t TopY = 0;
};
// The marks covering one column, in drawing order (later ones lie over earlier ones).
struct BmHitColumn {
    std::vector<BmHitEntry> Entries;
    int32_t Count() const { return int32_t(Entries.size()); }
};

class BookmarkArcs : public QObject {
    Q_OBJECT
public:
    BookmarkArcs(DocumentView& view, WaveEditorControls& ui);

    // Pictures, tips and handlers of the squares and toolbar buttons; once, when the
    // window loads.
    void Load();

    // The bookmark marks in the bookmark band; rebuilds BmHitMap.
    void DrawBookmarks();
    // The bookmark under the pointer in channel picture Index, at X, Y pixels: makes
    // it current and puts both squares on it, or hides them.
    void BookmarkHover(int16_t Index, float X, float Y);
    // The bookmark number the hit map finds at X, Y (0: none). Y is not checked
    // against the band.
    int32_t BookmarkAt(float X, float Y) const;
    // Runs the command of toolbar button i (0..7 or 10..17) on the current bookmark.
    void BmToolBtnClick(int i);
    // Hides both squares and both toolbars.
    void SquaresHide();

    // Columns 0..W of the last drawing.
    std::vector<BmHitColumn> BmHitMap;
    // DrawBookmarks calls in this window, counted up to 40; never reset.
    int32_t BmHintCount = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BookMrkSqrMouseMove(int k);
    void BmToolBtnMouseMove(PictureButton* b, float X, float Y);
    void RunCommand(int i);
    void PrintHints(bool hasBookmarks);
    // Laid-out names and remark lines: laying text out again on every redraw costs
    // more than drawing the marks.
    const QStaticText& StaticText(const QString& text);

    DocumentView& view_;
    WaveEditorControls& ui_;
    QPointer<MotherFrm> mother_;
    std::vector<int32_t> order_; // kept between redraws for its capacity
    std::unordered_map<QString, QStaticText> textCache_;
};
