#pragma once
// The name of the bookmark side file that travels with an audio file.

#include <QString>

// audioPath without its extension's letters, followed by "SvBok": the last two
// characters are dropped when the path ends in ".au" (any letter case), otherwise the
// last three ("song.wav" -> "song.SvBok", "clip.au" -> "clip.SvBok"). Save and Open
// use this one rule, so a side file written on save is the one found on open.
QString BookmarkSideFileName(const QString& audioPath);
