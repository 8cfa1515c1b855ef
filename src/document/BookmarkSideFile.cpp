#include "document/BookmarkSideFile.h"

#include "platform/NameBytes.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <algorithm>

namespace {

constexpr qsizetype NameMaxBytes = 255;

} // namespace

QString BookmarkSideFileName(const QString& audioPath)
{
    const qsizetype cut = audioPath.endsWith(QLatin1String(".au"), Qt::CaseInsensitive) ? 2 : 3;
    const QString stem = audioPath.left(std::max<qsizetype>(0, audioPath.size() - cut));
    const qsizetype slash = stem.lastIndexOf(QLatin1Char('/'));
    const QByteArray name = QFile::encodeName(stem.mid(slash + 1));
    if (name.size() + 5 <= NameMaxBytes)
        return stem + QLatin1String("SvBok");
    // The audio file's name takes the letters the side file's would need: keep what
    // fits and mark it with the whole name's hash, so that two such names differing
    // only near their end keep two side files.
    const QByteArray mark = QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(8);
    const QByteArray tail = "~" + mark + ".SvBok";
    QByteArray kept = name;
    if (kept.endsWith('.'))
        kept.chop(1);
    kept = sys::CutBetweenLetters(kept, NameMaxBytes - tail.size());
    return stem.left(slash + 1) + QFile::decodeName(kept + tail);
}
