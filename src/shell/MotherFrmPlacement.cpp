// Where the main window opens, its minimum size, and the placement it remembers
// in the settings file. Positions and sizes are stored in twips (1440 per inch of
// the screen's logical resolution); the window's own size is its inner size.

#include "shell/MotherFrm.h"

#include "document/ProgramSettings.h"
#include "platform/PrivateFolders.h"
#include "platform/Twips.h"
#include "storage/STD1.h"

#include <QFile>
#include <QResizeEvent>

#include <cerrno>
#include <cmath>
#include <exception>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t MinWidthTwips = 7500;
constexpr int32_t MinHeightTwips = 5000;
constexpr int32_t DefaultWidthTwips = 14000;
constexpr int32_t DefaultHeightTwips = 7440;

// The user's own lock: in the runtime folder when it is theirs alone, else in the
// temporary root the work folder was made under (never one start-up refused),
// where anyone may make names, under a name of this user's id. "" before there is
// a root.
QString InstanceLockPath()
{
    const QString runtime = sys::PrivateRuntimeFolder();
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/SonveraWaveEditor.lock");
    if (TempRootDir.isEmpty())
        return QString();
    return TempRootDir + QStringLiteral("/SonveraWaveEditor-%1.lock").arg(::geteuid());
}

} // namespace

// The first instance holds an exclusive lock on the lock file for as long as it runs.
// A file at the name that is not this user's own is no lock of theirs: whoever made
// it, this instance counts as the first.
bool MotherFrm::AnotherInstanceRunning()
{
    if (lockFd_ >= 0)
        return false;
    const QString lockPath = InstanceLockPath();
    if (lockPath.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(lockPath);
    // O_NONBLOCK: a fifo at the name must not hang the start.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }
    lockFd_ = fd;
    return false;
}

void MotherFrm::MainWindowPlacement(int32_t mode)
{
    try {
        const double tx = TwipsPerPixelX(*this);
        const double ty = TwipsPerPixelY(*this);
        const bool normal = !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
        if (mode == PlacementRestore) {
            if (AnotherInstanceRunning()) {
                IsSecondInstance = true;
                return;
            }
            MainWindowPos = settings::MainWindowSize();
            const QRect screenPx = PlacementScreen();
            const double sw = screenPx.width() * tx;
            const double sh = screenPx.height() * ty;
            auto& p = MainWindowPos;
            if (p[0] != 0 && p[0] != 2)
                p[0] = 0;
            if (p[1] > 0.9 * sw || p[1] < 0)
                p[1] = 0;
            if (p[2] > 0.9 * sh || p[2] < 0)
                p[2] = 0;
            if (p[3] > sw || p[3] < MinWidthTwips)
                p[3] = DefaultWidthTwips;
            if (p[3] > sw)
                p[3] = int32_t(sw);
            if (p[4] > sh || p[4] < MinHeightTwips)
                p[4] = DefaultHeightTwips;
            if (p[4] > sh)
                p[4] = int32_t(sh);

            PlacementBusy = true;
            // The normal place is set in both states, so that leaving the maximised
            // state returns to it.
            move(PixelsX(*this, p[1]), PixelsY(*this, p[2]));
            resize(PixelsX(*this, p[3]), PixelsY(*this, p[4]));
            setWindowState(p[0] == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
            PlacementBusy = false;
        } else if (mode == PlacementRemember) {
            if (IsSecondInstance || (windowState() & Qt::WindowMinimized))
                return;
            MainWindowPos[0] = (windowState() & Qt::WindowMaximized) ? 2 : 0;
            if (normal) {
                MainWindowPos[1] = TwipsX(*this, x());
                MainWindowPos[2] = TwipsY(*this, y());
                MainWindowPos[3] = TwipsX(*this, width());
                MainWindowPos[4] = TwipsY(*this, height());
            }
        } else if (mode == PlacementSave) {
            if (IsSecondInstance)
                return;
            if (normal) {
                MainWindowPos[1] = TwipsX(*this, x());
                MainWindowPos[2] = TwipsY(*this, y());
            }
            settings::SetMainWindowSize(MainWindowPos);
        }
    } catch (const std::exception&) {
        PlacementBusy = false;
    }
}

void MotherFrm::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    OnMainResize();
}

void MotherFrm::OnMainResize()
{
    if (PlacementBusy || (windowState() & Qt::WindowMinimized))
        return;
    PlacementBusy = true;
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        const int minW = int(std::ceil(MinWidthTwips / TwipsPerPixelX(*this)));
        const int minH = int(std::ceil(MinHeightTwips / TwipsPerPixelY(*this)));
        if (width() < minW || height() < minH)
            resize(std::max(width(), minW), std::max(height(), minH));
    }
    MainWindowPlacement(PlacementRemember);
    PlaceFrqVol();
    PlacementBusy = false;
}
