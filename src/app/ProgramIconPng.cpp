// Build tool: writes the program icon, drawn by the code that draws the main
// window's icon, as the PNG files of an icon theme.
//   program-icon-png DIR SIZE...   writes DIR/<SIZE>x<SIZE>/apps/sonvera-wave-editor.png

#include "shell/ButtonArt.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR SIZE...\n", argv[0]);
        return 2;
    }
    const QString dir = QFile::decodeName(argv[1]);
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLatin1(argv[i]).toInt(&ok);
        if (!ok || size < 8 || size > 1024) {
            std::fprintf(stderr, "%s: not an icon size: %s\n", argv[0], argv[i]);
            return 2;
        }
        const QString folder = dir + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = folder + QStringLiteral("/sonvera-wave-editor.png");
        if (!QDir().mkpath(folder) || !ButtonArt::ProgramIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(file));
            return 1;
        }
    }
    return 0;
}
