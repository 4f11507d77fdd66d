#pragma once
// Channels: the ones we are in (each with its window, by a stable id) and the server's list.
#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/console_state.h"

namespace quavern {

struct ChannelMember {
    std::string nick;
    long files = 0;
    int link_speed = 0; // 0..10
};

inline constexpr int max_channels = 100;
inline constexpr std::size_t max_channel_members = 20000;

// One channel window. Its id is its slot in ChatState::channels, kept while the window lives.
struct Channel {
    std::string name; // as we asked for it; the server may answer in another case
    std::string topic;
    std::vector<ChannelMember> members;  // sorted by nick, letter case ignored; a nick once
    std::vector<ChannelMember> arriving; // a member list under way (408/825), shown at its end
    bool listing = false;                // between our join or names request and the list's end
    bool joined = false;
    bool parted_by_server = false; // kicked or the channel closed: the window stays, greyed
    // Member changes shown one by one in this burst of frames; past a few the list is shown
    // again whole after the burst instead (view_stale).
    int shown_changes = 0;
    bool view_stale = false;
    long kept = 0; // kept-text counter of its text area
    InputHistory history;
    // Our own lines, shown when sent: a server that sends them back shows them only once.
    std::vector<std::string> unechoed;
};

struct ChannelListing {
    std::string name;
    long users = 0;
    std::string topic;
};

inline constexpr std::size_t max_channel_listings = 10000;

struct ChatState {
    std::array<std::unique_ptr<Channel>, max_channels> channels;
    std::vector<std::string> pending_joins; // asked for, not yet confirmed (405)

    std::vector<ChannelListing> list;     // as shown in ls_channels
    std::vector<ChannelListing> arriving; // 618s since our 617
    bool list_requested = false;
    int list_sort = 0; // column: 0 name, 1 users, 2 topic
    bool list_descending = false;

    // The window whose request an error (404) answers, for a short while after it asked.
    int asking = -1;
    std::time_t asked_at = 0;

    int menu_channel = -1; // the window whose member list's menu is open
    std::string menu_nick;
    std::time_t sound_at = 0; // last highlight sound: one a second at most
};

} // namespace quavern
