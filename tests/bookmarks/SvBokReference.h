/*
 * Lets the tests check the side-file format against a second implementation. The constructor puts
 * the script into a temporary folder, and each request starts python3 on it and waits for it to
 * end. Write and DataArray pass their bookmarks through spec.json in that folder, which each call
 * overwrites; Read passes just the path of the file to read. Results come back as a written file,
 * as raw bytes on standard output, or as JSON.
 */
#pragma once
// An independent writer and reader of the bookmark side file and the old ".bok"
// file, in Python, written out at test time. It encodes text with Python's own
// Windows-1252 codec and packs integers with struct, sharing no code with ours.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The array starts with its own highest index and the number of bookmarks. A text block holds k,
// the byte length and k - 1 words of text, k + 1 words together, which is how far the reader moves
// on. Six bytes give 6 / 4 + 2 = 3.5, so k = 4 and the block takes five words; an empty text is
// just 1, 0. The five byte values that Python's codec leaves undefined map to the character of the
// same number, in both directions. The reader finds the array 7 bytes after the start of
// "\r\nData=", in any letter case.
inline constexpr const char* SvBokPy = R"PY(
import json, struct, sys

UNDEFINED = (0x81, 0x8D, 0x8F, 0x90, 0x9D)

def enc(s):
    out = bytearray()
    for ch in s:
        if ord(ch) in UNDEFINED:
            out.append(ord(ch))
            continue
        try:
            b = ch.encode('cp1252')
        except UnicodeEncodeError:
            b = b'?'
        out += b[:1]
    return bytes(out)

def dec(b):
    return ''.join(chr(x) if x in UNDEFINED else bytes([x]).decode('cp1252') for x in b)

def block(s):
    b = enc(s)
    if not b:
        return [1, 0]
    k = round(len(b) / 4 + 2)  # Python rounds half to even
    ints = [k, len(b)] + [0] * (k - 1)
    for i, x in enumerate(b):
        ints[2 + i // 4] |= x << (8 * (i % 4))
    return ints

def pack(a):
    return b''.join(struct.pack('<I', v & 0xFFFFFFFF) for v in a)

def v1_array(marks):
    a = [0, len(marks)]
    for m in marks:
        a += block(m['name']) + block(m['remark'])
        a += [m['color'], m['height'], m['floating'], m['from'], m['to'], m['type']]
    last = len(a)
    a += [2, 1, 32, 2, 1, 32] + [0] * (2 * len(marks) + 2)
    a[0] = len(a) - 1
    return a, last

def write(spec):
    marks = spec['marks']
    if spec.get('bok'):
        a = [0] + block(spec.get('title', 'title')) + [len(marks)]
        for m in marks:
            a += [m['floating'], m['from'], m['to'], m['type']] + block(m['name']) + block(m['remark'])
        a[0] = len(a) - 1
        return pack(a)
    lower = spec.get('lower', False)
    key = (lambda k: k.lower()) if lower else (lambda k: k)
    lines = ['SvBok', key('File Description') + '=Sonvera Audio Bookmark file',
             key('Saved By') + '=Sonvera Wave Editor', key('Version') + '=Aug2004', key('Web Site') + '=']
    if spec.get('version') is not None:
        lines.append(key('File Version') + '=' + spec['version'])
    lines.append(key('Time') + '=01-Jan-2004/00:00:00')
    head = ''.join(l + '\r\n' for l in lines).encode('ascii') + key('Data').encode('ascii') + b'='
    a, last = v1_array(marks)
    if spec.get('truncate'):
        return head + pack(a[:last])
    return head + pack(a) + pack([0]) + b'\r\nEOF'

def read(data):
    p = data.lower().find(b'\r\ndata=')
    base = p + 7
    ints = lambda i: struct.unpack_from('<i', data, base + 4 * i)[0]
    count = ints(1)
    pos = 2
    marks = []
    def text(pos):
        k, n = ints(pos), ints(pos + 1)
        raw = data[base + 4 * (pos + 2): base + 4 * (pos + 2) + n]
        return dec(raw), pos + k + 1
    for _ in range(count):
        name, pos = text(pos)
        remark, pos = text(pos)
        vals = [ints(pos + j) for j in range(6)]
        pos += 6
        marks.append(dict(name=name, remark=remark, color=vals[0], height=vals[1], floating=vals[2],
                          **{'from': vals[3]}, to=vals[4], type=vals[5]))
    return {'marks': marks, 'U': ints(0), 'head': data[:p + 2].decode('latin-1')}

if sys.argv[1] == 'write':
    spec = json.loads(open(sys.argv[2], encoding='utf-8').read())
    open(sys.argv[3], 'wb').write(write(spec))
elif sys.argv[1] == 'array':
    a, _ = v1_array(json.loads(open(sys.argv[2], encoding='utf-8').read())['marks'])
    sys.stdout.buffer.write(pack(a))
else:
    print(json.dumps(read(open(sys.argv[2], 'rb').read())))
)PY";

class SvBokReference {
public:
    // The file is closed when the constructor ends, so the script is complete on disk before a
    // first Run. If it cannot be written, python3 finds no script and Run sets *ok to false.
    SvBokReference()
    {
        script_ = dir_.filePath(QStringLiteral("svbok.py"));
        QFile f(script_);
        if (f.open(QIODevice::WriteOnly))
            f.write(SvBokPy);
    }

    // Runs the script; its standard output, or an empty array with *ok false.
    QByteArray Run(const QStringList& args, bool* ok) const
    {
        QProcess p;
        // The script's path goes first, so the first entry of args becomes sys.argv[1], the word
        // that selects write, array or read.
        p.start(QStringLiteral("python3"), QStringList{script_} + args);
        *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        // This covers a python3 that did not start, one still running after 60 seconds, a crash
        // and an exit code other than 0. What the script wrote to standard error then goes to the
        // test's log.
        if (!*ok)
            qWarning("%s", p.readAllStandardError().constData());
        return p.readAllStandardOutput();
    }

    bool Write(const QJsonObject& spec, const QString& out) const
    {
        const QString specPath = dir_.filePath(QStringLiteral("spec.json"));
        QFile f(specPath);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QJsonDocument(spec).toJson());
        // Closing flushes the file; without it Python could read a spec that is cut short.
        f.close();
        bool ok = false;
        Run({QStringLiteral("write"), specPath, out}, &ok);
        return ok;
    }

    // Gives the bare version 1 array, starting with U, without the text head before it and without
    // the zero word and "EOF" after it.
    QByteArray DataArray(const QJsonObject& spec) const
    {
        const QString specPath = dir_.filePath(QStringLiteral("spec.json"));
        QFile f(specPath);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(QJsonDocument(spec).toJson());
        f.close();
        bool ok = false;
        return Run({QStringLiteral("array"), specPath}, &ok);
    }

    QJsonObject Read(const QString& path) const
    {
        bool ok = false;
        // Output that is not JSON, such as that of a failed run, gives an empty object, so a
        // missing "marks" key is the sign of failure.
        return QJsonDocument::fromJson(Run({QStringLiteral("read"), path}, &ok)).object();
    }

private:
    // The folder goes away with this object, and the script and spec.json go with it.
    QTemporaryDir dir_;
    QString script_;
};
