#pragma once
// Qt aborts the process when its platform plugin cannot reach a display, after a
// screenful of plugin messages. While a guard is held, Qt's messages are kept
// back; a fatal one becomes one line on standard error and exit status 1. Held
// around the making of the application object; Done() passes the kept messages on.

class DisplayOpenGuard {
public:
    // program: the name the line starts with.
    explicit DisplayOpenGuard(const char* program);
    ~DisplayOpenGuard();
    DisplayOpenGuard(const DisplayOpenGuard&) = delete;
    DisplayOpenGuard& operator=(const DisplayOpenGuard&) = delete;

    void Done();

private:
    bool held_ = true;
};
