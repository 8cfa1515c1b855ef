#pragma once
// The private clipboard's text record on the system clipboard: seven fields joined
// by "," — tag, layout, samples per channel, bits, rate, "ClipPointer:" and the clip
// id, and the folder of the two block-list files. It is outside input: another
// program may put any text there.

#include <QString>

#include <cstdint>
#include <optional>

inline constexpr char ClipboardTag[] = "SonveraWaveEditorClip";
inline constexpr char ClipboardIdPrefix[] = "ClipPointer:";

struct ClipboardRecord {
    int32_t Layout = 0;  // channels of the clip: 1 or 2
    int32_t Samples = 0; // per channel, 1 .. 2^31 - 1
    int32_t Bits = 0;    // 8 or 16
    int32_t Rate = 0;    // Hz, 1000 .. 200000
    int32_t Id = 0;      // the copy's id, 1 .. 16000000; 0 names no instance's lists
    QString Folder;      // absolute path of InfoLeft.dat and InfoRight.dat
    QString RateText;    // field 4 as written (Parse only)

    // The text written to the clipboard.
    QString Text() const;

    // The tag exactly and seven fields: the id read (the part of field 5 after its
    // first ":", by its leading number; none gives 0, one out of range -1). Nothing
    // else is checked; the release at exit needs no more.
    static std::optional<int64_t> IdOf(const QString& text);

    // A record every reader accepts: the tag, seven fields, layout 1 or 2, samples
    // 1 .. 2^31 - 1, bits 8 or 16, rate 1000 .. 200000, a field 5 with ":" and an id
    // 0 .. 16000000, an absolute folder. Numbers are read by their leading numeric
    // part and rounded half to even, then checked. No value for anything else.
    static std::optional<ClipboardRecord> Parse(const QString& text);
};
