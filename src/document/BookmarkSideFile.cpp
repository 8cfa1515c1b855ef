#include "document/BookmarkSideFile.h"

#include <algorithm>

QString BookmarkSideFileName(const QString& audioPath)
{
    const qsizetype cut = audioPath.endsWith(QLatin1String(".au"), Qt::CaseInsensitive) ? 2 : 3;
    return audioPath.left(std::max<qsizetype>(0, audioPath.size() - cut)) + QLatin1String("SvBok");
}
