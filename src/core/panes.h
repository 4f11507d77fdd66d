#pragma once
// The main window's panes by number, as switch_pane and the View menu count them.
namespace quavern {

inline constexpr int pane_status = 0;
inline constexpr int pane_server = 1;
inline constexpr int pane_search = 2;
inline constexpr int pane_hotlist = 3;
inline constexpr int pane_transfer = 4;
inline constexpr int pane_library = 5;
inline constexpr int pane_player = 6;
inline constexpr int pane_channels = 7; // shown after the hot list

} // namespace quavern
