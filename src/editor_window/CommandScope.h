#pragma once
// The frame every document command runs in. It finds the active document, opens an
// undo group when the command edits samples, shows the wait pointer once the
// command is busy, and on the way out hides the progress window. Run() turns an exception from the command's
// body into one message box with the command's own title; a body that throws or
// returns false has its edits taken back (the document, its undo stack, selection
// and view are as before the command).
//
//     CommandScope cmd(QStringLiteral("Cut Error"), CommandScope::EditsSamples);
//     if (!cmd.HasDocument()) return;
//     cmd.Run([&] { ...ask the user...; cmd.Busy(); ...work...; return true; });

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>

class FileMemoClass;
class QWidget;
class UndoGroup;
class WaveEditor_Frm;
class WaitCursor;
struct MonkRecord;

// The active document: its slot, record, store and window. Valid while the slot
// stays in use.
struct ActiveDoc {
    int32_t slot = 0;
    MonkRecord* rec = nullptr;
    FileMemoClass* memo = nullptr;
    WaveEditor_Frm* window = nullptr;
};

// The active document, or one with slot 0 (and nothing else set) when no slot in
// use is active or it has no store.
ActiveDoc ActiveDocument();
// The same for a given slot.
ActiveDoc DocumentIn(int32_t slot);

// Redraws the slot's window when it still has one: a command's dialogs and boxes
// may have seen the window closed, so a cached pointer is never used.
void RedrawDocument(int32_t slot);

class CommandScope {
public:
    enum Flag : int {
        Plain = 0,
        EditsSamples = 1, // an undo group around the body
    };

    // errorTitle: the message box title for a failure; empty: the program's title.
    // slot: the document to work on; -1 the active one.
    explicit CommandScope(QString errorTitle, int flags = Plain, int32_t slot = -1);
    ~CommandScope();
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

    bool HasDocument() const { return doc_.slot != 0; }
    const ActiveDoc& Doc() const { return doc_; }
    MonkRecord& Rec() const { return *doc_.rec; }
    FileMemoClass& Memo() const { return *doc_.memo; }

    // The document's window redrawn, if it is still open.
    void Redraw() const { RedrawDocument(doc_.slot); }
    // The owner of the command's dialogs: the document's window, else the active one.
    QWidget* DialogOwner() const;

    // The wait pointer from now until the scope ends (or a failure is shown).
    void Busy();
    // A command whose name depends on what the user entered titles later failures anew.
    void SetErrorTitle(QString errorTitle) { title_ = std::move(errorTitle); }

    // Runs body (returning bool: true when done). Returns body's answer; false and
    // one message box when it throws. Commits the undo group only on true.
    template <class Body>
    bool Run(Body&& body)
    {
        try {
            const bool done = body();
            finish(done);
            return done;
        } catch (const std::exception& e) {
            fail(e);
            return false;
        }
    }

private:
    void finish(bool done);
    void fail(const std::exception& e);

    QString title_;
    ActiveDoc doc_;
    std::unique_ptr<WaitCursor> wait_;
    std::unique_ptr<UndoGroup> group_;
};
