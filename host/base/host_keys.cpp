/*
 * Keeps the window's own keys in one table, each row joining an action to its chords and its help
 * text, and words the key help from that table. host_keys_help walks the rows in order and has
 * KeyChord::name spell each chord.
 */
#include "host/base/host_keys.h"

namespace host {

// Modifiers come out in a fixed order, whatever order they were or'ed in: held_ctrl | held_shift
// with "Left" gives "Ctrl+Shift+Left".
std::string KeyChord::name() const {
    std::string text;
    if ((held & held_ctrl) != 0) text += "Ctrl+";
    if ((held & held_alt) != 0) text += "Alt+";
    if ((held & held_shift) != 0) text += "Shift+";
    return text + key;
}

const std::vector<HostKeyRow>& host_keys() {
    // The third value of a chord is `alone`: it keeps Ctrl+Left from also matching
    // Ctrl+Shift+Left, and F9 from matching Ctrl+F9. The flags after a row's text are `repeats`
    // and `while_paused`, so the step keys write false first. Row order matters to the help:
    // "raises it" and "5 s forward" lean on the row before.
    static const std::vector<HostKeyRow> table{
        {HostKey::fullscreen, {{held_alt, "Enter"}, {held_none, "F11"}}, "toggles fullscreen"},
        {HostKey::xray, {{held_none, "F8", true}}, "shows or hides the x-ray panel"},
        // Ctrl+F5, Ctrl+F6 and Ctrl+F9 as DOSBox has them; F9 alone stays the recording's.
        {HostKey::screenshot,
         {{held_none, "F12"}, {held_ctrl, "F5", true}},
         "saves a screenshot of what is shown into $XDG_DATA_HOME/korvax/captures (~/.local/share/korvax/captures "
         "by default)"},
        {HostKey::record, {{held_none, "F9", true}}, "starts and stops a recording, into the same folder"},
        {HostKey::record_sound,
         {{held_ctrl, "F6", true}},
         "starts and stops a recording of the sound alone, as a WAVE file into the same folder"},
        {HostKey::quit, {{held_ctrl, "F9", true}}, "ends the run, as closing the window does"},
        {HostKey::pause, {{held_none, "Pause"}}, "stops the emulated PC until it is pressed again"},
        {HostKey::step_refresh, {{held_none, ".", true}}, "steps a refresh while it is stopped", false, true},
        {HostKey::step_picture, {{held_shift, ".", true}}, "steps to the next picture", false, true},
        {HostKey::seek_back, {{held_ctrl, "Left", true}}, "seeks 5 s back"},
        {HostKey::seek_forward, {{held_ctrl, "Right", true}}, "5 s forward"},
        {HostKey::seek_back_long, {{held_ctrl | held_shift, "Left", true}}, "30 s back"},
        {HostKey::seek_forward_long, {{held_ctrl | held_shift, "Right", true}}, "30 s forward"},
        {HostKey::seek_to_power_on, {{held_ctrl, "Home", true}}, "back to power-on, the dialog answered as before"},
        {HostKey::slower, {{held_ctrl, "Down", true}}, "halves the speed (down to 1/8)"},
        {HostKey::faster, {{held_ctrl, "Up", true}}, "doubles it (up to 8)"},
        {HostKey::normal_speed,
         {{held_ctrl | held_shift, "Up", true}, {held_ctrl | held_shift, "Down", true}},
         "back to 1"},
        {HostKey::volume_down, {{held_ctrl, "-"}}, "lowers the volume", true},
        {HostKey::volume_up, {{held_ctrl, "="}, {held_ctrl, "+"}}, "raises it", true},
        {HostKey::mute, {{held_ctrl, "M"}}, "mutes it"},
    };
    return table;
}

std::string host_keys_help() {
    std::string text;
    for (const HostKeyRow& row : host_keys()) {
        if (!text.empty()) text += "; ";
        // The first chord is told by its address, so the screenshot row reads "F12 or Ctrl+F5".
        for (const KeyChord& chord : row.chords) text += (&chord == &row.chords.front() ? "" : " or ") + chord.name();
        text += " " + row.does;
    }
    return text;
}

}  // namespace host
