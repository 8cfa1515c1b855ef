#pragma once
// Filling document slots: an untitled document ("New.wav", silence in the default
// format), a file loaded into a slot, and the test for an untitled document the
// user has not touched. Also the few things the file commands and shut-down do to
// a slot's window.

#include <QString>

#include <cstdint>

class MotherFrm;

// The main window whose document area takes the document windows
// (ProgramServices::mainWindow).
MotherFrm* MainWindow();

// Makes slot MnkNo an untitled document; MnkNo 0 takes the lowest free slot (or a
// new one) with a new store and window. A rate, bits or channels of 0 take the
// default format's; Samples 0 gives ten seconds at the rate, at least 10000.
// Returns the slot.
int32_t WindowNewFile(int32_t MnkNo = 0, int32_t Rate = 0, int32_t Bits = 0, int32_t Channels = 0,
                      int32_t Samples = 0);

// Loads folder + "/" + fileName into slot MnkNo with the reader its extension
// names. On failure (the reader has told the user why) the slot becomes an
// untitled document. Returns true when the file was loaded.
bool WindowOpenFile(const QString& folder, const QString& fileName, int32_t MnkNo);

// Loads the bookmarks that travel with audioPath into slot MnkNo: its side file
// (BookmarkSideFileName), else the older ".bok" of the same name, else none.
void BookmarkSideFileLoad(const QString& audioPath, int32_t MnkNo);

// True when slot MnkNo holds an untitled document in the default format that
// nobody has changed, selected in or bookmarked, and whose samples are all 0.
bool IsUntouchedNewWindow(int32_t MnkNo);

// True when two paths name the same file: equal as given, or equal as canonical
// paths. Letter case always counts.
bool SameFilePath(const QString& a, const QString& b);
// The slot other than except whose document has path as its file, or 0.
int32_t SlotHolding(const QString& path, int32_t except = 0);

// Sets the slot's window caption to its FileName.
void DocumentCaptionSet(int32_t slot);

// Asks the slot's window to close (it may ask to save and may refuse). True when
// the slot is free afterwards.
bool DocumentWindowClose(int32_t slot);
// Makes the slot's window the active one and fits the main window's menus to it.
void DocumentWindowActivate(int32_t slot);
