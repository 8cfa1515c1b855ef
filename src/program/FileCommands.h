#pragma once
// The File menu's commands that bring documents in and out: New, Open, the
// recent files, files dropped on the main window, Close and Exit. One object per
// main window, a child of it; it also runs shut-down when the window is closed.

#include <QObject>
#include <QString>

#include <cstdint>

class MotherFrm;

class FileCommands : public QObject {
    Q_OBJECT
public:
    // Enables the commands' menu items (and so their buttons), takes drops on the
    // window and installs the document windows' hooks.
    explicit FileCommands(MotherFrm& window);
    ~FileCommands() override;

    // The object serving window; nullptr when there is none.
    static FileCommands* Of(const MotherFrm& window);

    void New_Mnu_Click();
    void Open_Mnu_Click();
    // Item Index (1..5) of the recent-files list.
    void FileLastFilesMnu_Click(int16_t Index);
    // Opens an existing audio file in a new document; Effect is 1 when it did, else
    // 0 (nothing is shown then).
    void OpenDroppedFile(const QString& FileNameFull, int32_t& Effect);
    void Close_Mnu_Click();
    void Exit_Mnu_Click();

    // Texts shown by the commands.
    static QString CannotOpenText();
    static QString AlreadyOpenText(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Open's checks and loading for a chosen path, shared with the recent files.
    void OpenPath(const QString& full, const QString& folder, const QString& name);

    MotherFrm& window_;
};
