#pragma once
// The status panel along the bottom edge, Bottom_Frame: the document's sampling
// rate, bit depth, duration and length, and the Total, From and To of the selection
// and of the view, as sample numbers or time text, following a selection drag live
// (RefreshDisplayStatus, ShowFormatOnStatusBar); the labels' pop-up menus, clicks
// and hints. It builds the panel's controls, MouseToolbar among them.

#include <QObject>

#include <cstdint>
#include <functional>

class DocumentView;
class QLabel;
class QMouseEvent;
struct WaveEditorControls;

// The status value label last pressed with the right button in any document
// window: 0..2 SelectLbl(0..2) (Total, From, To), 3..5 ViewLbl(0..2). The main
// window's "Enter Value" reads it; a negative value means none.
extern int32_t DisplayLblClicked;

class StatusPanel : public QObject {
    Q_OBJECT
public:
    StatusPanel(DocumentView& view, WaveEditorControls& ui);

    // Makes Bottom_Frame, Width pixels wide until the window's first layout, with
    // MouseToolbar, the two label frames and their labels.
    void Build(int32_t Width);
    // The panel's values. IsDragging: only the selection and view values, the
    // selection being the window's pending drag range (Press.DragSelFrom/To).
    void RefreshDisplayStatus(bool IsDragging);
    // The format labels.
    void ShowFormatOnStatusBar();

    // Uniform in [0, 1), drawn for the new-user tips; unset: the global generator.
    static inline std::function<double()> TipRandom;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void LabelMouseDown(QLabel* label, const QMouseEvent& e);
    void LabelClick(QLabel* label);
    void LabelMouseMove(QLabel* label);
    void PopUp(const char* menuName, const QMouseEvent& e);
    // Sample text or, with ShowHhmmss, time text of n samples.
    QString PositionText(int64_t n) const;
    QString TimeText(int64_t n) const;

    DocumentView& view_;
    WaveEditorControls& ui_;
};
