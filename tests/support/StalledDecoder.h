#pragma once
// A stand-in MP3 decoder that writes the start of a WAV into its output (its last
// argument), notes its process id, and then waits: it ends by itself only after
// 20 s, noting that it finished, so a test whose Cancel does not stop it fails
// rather than hangs. One process from start to end, as lame is: a kill ends all
// of it.

#include "RawFiles.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

struct StalledDecoder {
    QString path;     // the program
    QString pidFile;  // its process id, written once its output holds bytes
    QString finished; // written when it ends by itself

    explicit StalledDecoder(const QString& dir)
        : path(dir + QStringLiteral("/stalled-decoder"))
        , pidFile(path + QStringLiteral(".pid"))
        , finished(path + QStringLiteral(".finished"))
    {
        const QString script = QStringLiteral("#!/usr/bin/python3\n"
                                              "import os, sys, time\n"
                                              "with open(sys.argv[-1], 'wb') as out:\n"
                                              "    out.write(b'RIFF' + bytes(60))\n"
                                              "with open('%1.new', 'w') as f:\n"
                                              "    f.write(str(os.getpid()))\n"
                                              "os.rename('%1.new', '%1')\n"
                                              "time.sleep(20)\n"
                                              "open('%2', 'w').close()\n")
                                   .arg(pidFile, finished);
        EXPECT_TRUE(WriteAllBytes(path, script.toUtf8()));
        EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Its process id once it has written into its output; 0 before.
    pid_t Pid() const { return pid_t(QString::fromLatin1(ReadAllBytes(pidFile)).toInt()); }
    bool Finished() const { return QFile::exists(finished); }
    // No such process, not even one ended and not reaped.
    static bool Gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }
};
