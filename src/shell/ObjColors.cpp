/*
 * Holds the colours of the waveform display as one number per slot, loads and saves them through
 * the settings, and paints some of them onto the main window's labels and strips. Slots count from
 * 1 with 0 unused, while the stored list counts from 0, so reading and writing shift by one.
 * ColorSchemeLoad fills the table from the stored list or from the scheme chooser and then warns
 * of colours that clash. Widgets get copies of the colours, so MotherFrmSetObjectColors has to run
 * again after a change.
 */
#include "shell/ObjColors.h"

#include "document/ProgramSettings.h"
#include "platform/ControlName.h"
#include "platform/Dialogs.h"
#include "shell/ColorSchemeFrm.h"
#include "storage/Numbers.h"
#include "storage/STD1.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

namespace {

// Red is in the lowest byte, then green, then blue. 65535 is 0x00FFFF, red and green full, which
// is yellow; 8388863 is 0x8000FF, red 255 and blue 128.
constexpr std::array<int32_t, ObjColorSlots + 1> kDefaults = {
    0, 65535, 8388863, 16777215, 7890000, 8230500, 8421504, 16777215, 65280,
    65535, 16711935, 16777215, 0, 8388608, 16443367, 16777215};

// 0xFFFFFF, the largest number that fits in three colour bytes.
constexpr int32_t kMaxColor = 16777215;

std::array<int32_t, ObjColorSlots + 1> identityOrder()
{
    std::array<int32_t, ObjColorSlots + 1> order{};
    for (int32_t n = 1; n <= ObjColorSlots; ++n)
        order[size_t(n)] = n;
    return order;
}

void writeColorList()
{
    // Zero-filled first, so entries without a matching slot are stored as 0.
    std::array<int32_t, settings::ColorSlots> list{};
    for (int n = 1; n <= ObjColorSlots; ++n)
        list[size_t(n - 1)] = ObjColors[size_t(n)];
    settings::SetColorList(list);
}

// Slot 0 means "leave this part alone", and a null widget is skipped, so a name that findChild
// cannot find does no harm.
void paint(QWidget* w, int32_t backSlot, int32_t textSlot)
{
    if (!w)
        return;
    QPalette pal = w->palette();
    if (backSlot) {
        pal.setColor(QPalette::Window, ObjColorQt(backSlot));
        w->setAutoFillBackground(true);
    }
    if (textSlot)
        pal.setColor(QPalette::WindowText, ObjColorQt(textSlot));
    w->setPalette(pal);
}

} // namespace

std::array<int32_t, ObjColorSlots + 1> ObjColors = kDefaults;

const std::array<QString, ObjColorSlots + 1> ObjColorNames = {
    QString(),
    QStringLiteral("Waveform Lines"),
    QStringLiteral("Waveform Bars"),
    QStringLiteral("Pen/Hand Draw Waveform"),
    QStringLiteral("Normal Background"),
    QStringLiteral("Selected Background"),
    QStringLiteral("Center Line"),
    QStringLiteral("Line Cursor"),
    QStringLiteral("Line Cursor2 (for 2nd pt. select)"),
    QStringLiteral("One Pt. Select Line"),
    QStringLiteral("Play Position Indicator"),
    QStringLiteral("Text"),
    QStringLiteral("Text Background"),
    QStringLiteral("Scale Text"),
    QStringLiteral("Scale Background"),
    QStringLiteral("Bottom Scale"),
};

std::array<int32_t, ObjColorSlots + 1> ObjColorOrder = identityOrder();

// Index into WaveFormDrawStyleNames, whose entry 0 is empty; 3 is "Bar and Line Graph".
int32_t WaveFormDrawStyle = 3;

const std::array<QString, 6> WaveFormDrawStyleNames = {
    QString(),
    QStringLiteral("Line Graph"),
    QStringLiteral("Bar Graph"),
    QStringLiteral("Bar and Line Graph"),
    QStringLiteral("Uniform Bar Graph"),
    QStringLiteral("Uniform Bar and Line Graph"),
};

// An unknown slot gives 255, which is pure red in this byte order.
int32_t DefaultObjColor(int32_t slot)
{
    if (slot < 1 || slot > ObjColorSlots)
        return 255;
    return kDefaults[size_t(slot)];
}

QColor ColorFromRgbValue(int32_t value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The inverse of ColorFromRgbValue for opaque colours; the alpha part is dropped.
int32_t RgbValueFromColor(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// Missing entries become 0, which is black, and not the default; only numbers out of range get the
// slot's default. From "0,-5", slot 1 becomes 0, slot 2 its default 8388863, and the slots after
// that 0.
void ColorListParse(const QString& list, std::array<int32_t, ObjColorSlots + 1>& colors)
{
    const QStringList parts = list.split(QLatin1Char(','));
    colors[0] = 0;
    for (int n = 1; n <= ObjColorSlots; ++n) {
        // Compared as a double first, so a huge stored number cannot overflow.
        const double v = n <= parts.size() ? RoundHalfEven(Val(parts[n - 1])) : 0;
        colors[size_t(n)] = (v < 0 || v > kMaxColor) ? DefaultObjColor(n) : int32_t(v);
    }
}

void ColorSchemeLoad()
{
    ObjColorOrder = identityOrder();

    const int32_t style = settings::WaveFormDrawStyle();
    // A stored style of -1 leads to the chooser. Style 3 is stored before the dialog opens, so the
    // next start reads the saved list instead.
    if (style == -1) {
        WaveFormDrawStyle = 3;
        settings::SetWaveFormDrawStyle(3);
        ColorSchemeFrm* chooser = ColorSchemeFrm::Instance();
        chooser->OkClicked = false;
        chooser->FirstTime = true;
        chooser->ShowModal(nullptr);
        if (chooser->OkClicked)
            chooser->ColorSchemeChoose(ObjColors);
        else
            ObjColors = kDefaults;
        // Written whether the chooser was confirmed or not, so the defaults are stored as well.
        writeColorList();
    } else {
        WaveFormDrawStyle = style;
        const auto* def = settings::FindKey(QStringLiteral("Color"), QStringLiteral("ColorList"));
        ColorListParse(SettingReadLongText(QStringLiteral("Color"), QStringLiteral("ColorList"),
                                           QLatin1String(def ? def->defaultText : "")),
                       ObjColors);
    }
    ColorClashWarn();
}

void ObjColorsLoad() { ColorSchemeLoad(); }

void ObjColorsSave()
{
    settings::SetWaveFormDrawStyle(WaveFormDrawStyle);
    writeColorList();
}

// Compares exact numbers, so colours that are merely similar pass. Every clashing pair gets its
// own message box, and the result tells whether there was at least one.
bool ColorClashWarn()
{
    struct Clash {
        int a, b;
        const char* line1;
        const char* line2;
    };
    // a and b are slot numbers: 2 and 4, for example, are the waveform bars and the normal
    // background.
    static const Clash kClashes[] = {
        {2, 4, "Waveform Color and the Back color are the same", "You may not see the wave correctly"},
        {2, 5, "Waveform Color and the Selected area back color are the same",
         "You may not see the wave correctly in selected area"},
        {5, 4, "Normal back Color and the Selected area back color are the same",
         "You may not see the selected area differently"},
        {10, 4, "Play position indicator Color and the Back color are the same", "You may not see the play indicator"},
        {10, 5, "Play position indicator Color and Selected area back color are the same",
         "You may not see the play indicator in Selected area"},
    };
    bool warned = false;
    for (const Clash& c : kClashes) {
        if (ObjColors[size_t(c.a)] != ObjColors[size_t(c.b)])
            continue;
        MsgBox(QLatin1String(c.line1) + QStringLiteral("\r\n") + QLatin1String(c.line2)
                   + QStringLiteral("\r\nPlease go to Options and change the colors"),
               vbOKOnly);
        warned = true;
    }
    return warned;
}

// Finds the widgets by the object names given in BuildStrips, so a renamed one would silently keep
// its old colours.
void MotherFrmSetObjectColors(QWidget* motherFrm)
{
    if (!motherFrm)
        return;
    auto find = [motherFrm](const QString& name) { return motherFrm->findChild<QWidget*>(name); };
    paint(find(QStringLiteral("PlayPosLbl")), 12, 11);
    paint(find(QStringLiteral("PlayStatusLbl")), 12, 11);
    paint(find(QStringLiteral("StatusFramePic")), 12, 0);
    // Only the text colour is set here, so the strip's own background shows through the label.
    paint(find(QStringLiteral("StatusGuidsLbl")), 0, 11);
    for (int i = 1; i <= 4; ++i) {
        paint(find(ControlName("DisplayPosLbl", i)), 12, 11);
        paint(find(ControlName("DisplayPos2Lbl", i)), 12, 11);
    }
    paint(find(QStringLiteral("DispFrqVolPic")), 4, 0);
}
