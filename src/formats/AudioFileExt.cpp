/*
 * Judges a path by the lower-cased text after its last dot alone; the file itself is not opened.
 */
#include "formats/OpenSaveClass.h"

bool IsAudioFileExt(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    const QString ext = path.section(QLatin1Char('.'), -1).toLower();
    return ext == QLatin1String("wav") || ext == QLatin1String("mp3") || ext == QLatin1String("raw")
        || ext == QLatin1String("snd") || ext == QLatin1String("au");
}
