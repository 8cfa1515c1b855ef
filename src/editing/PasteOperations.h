#pragma once
// What the paste commands are made of, for the commands and their tests: the
// paste at a position already chosen, the undo step names and the copy count.

#include <QString>

#include <cstdint>

// The copies last entered for Multi-Insert, for the program's run; below 1 offers 5.
extern int32_t MultiPasteCount;

// Undo step (and operation) name of Edit_Paste_Mnu(Index), Index 1..6.
QString PasteUndoName(int16_t Index);

// Edit_Paste_Mnu(Index) once the selection step has given the paste position P
// (1-based) and the channels WorkChn (0 both, 1 left, 2 right) of the active
// document: the clip is fetched and combined there in one command frame.
void PasteIntoActiveAt(int16_t Index, int32_t P, int32_t WorkChn);

// The name Copy - Another file shows for a path: the path itself below 38
// characters, else its first 3, " .. " and its last 30.
QString CopiedFileShownName(const QString& path);

// Copy - Another file for a path already chosen.
void CopyFileToClipboard(const QString& path);
