#pragma once
// What a channel message from the server says, as a pure function over its payload.
#include <string>

namespace quavern {

enum class ChannelEventKind {
    none,          // not a channel message, or one without the fields it needs
    joined,        // 405: we are in
    parted,        // 401: we are out (asked for, kicked, or the channel closed)
    said,          // 403
    action,        // 824
    member_joined, // 406
    member_left,   // 407
    member,        // 408: one of the members already there
    members_end,   // 409
    topic,         // 410
    listing,       // 618: one channel of the server's list
    listing_end,   // 617
    names_member,  // 825: one member, answering our 830
    names_end,     // 830
};

struct ChannelEvent {
    ChannelEventKind kind = ChannelEventKind::none;
    std::string channel;
    std::string nick;
    std::string text; // what was said, the action, the topic
    long files = 0;   // member's shared files; listing: its users
    int link_speed = 0;
};

bool is_channel_message(int type);
ChannelEvent parse_channel_message(int type, const std::string& payload);

} // namespace quavern
