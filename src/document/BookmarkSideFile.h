#pragma once
// The name of the bookmark side file that travels with an audio file.

#include <QString>

// audioPath without its extension's letters, followed by "SvBok": the last two
// characters are dropped when the path ends in ".au" (any letter case), otherwise the
// last three ("song.wav" -> "song.SvBok", "clip.au" -> "clip.SvBok"). Save and Open
// use this one rule, so a side file written on save is the one found on open. A
// name that would pass the 255 bytes a file name holds keeps what fits of it, cut
// between letters, then "~", eight hex digits of the SHA-1 of all of it and ".SvBok".
QString BookmarkSideFileName(const QString& audioPath);
