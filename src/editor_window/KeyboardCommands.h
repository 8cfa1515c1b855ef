#pragma once
// The keys the window takes before its controls: on key down, play control, the
// temporary mouse modes, zoom, moving the view, undo and the bookmark commands; on
// typed characters, the play key and the bookmark keys used while playing.

class WaveEditor_Frm;

class KeyboardCommands {
public:
    explicit KeyboardCommands(WaveEditor_Frm& frm);

private:
    [[maybe_unused]] WaveEditor_Frm& frm_;
};
