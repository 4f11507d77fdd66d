/*
 * Maps a server message type and its payload to a ChannelEvent without touching any state. Only
 * types accepted by is_channel_message yield an event. A payload missing its channel or nick
 * leaves the kind none. Member messages share one layout (channel, nick, files, link speed), and
 * counts are parsed strictly.
 */
#include "chat/channel_message.h"

#include <cerrno>
#include <cstdlib>

#include "net/wire.h"

namespace quavern {

namespace {

// A count from the server; anything else reads as 0.
long count(const std::string& text) {
    // Accepts only a whole decimal string: "12" gives 12, while "12x", "-3" or anything above
    // 2147483647 gives 0.
    if (text.empty()) return 0;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || v < 0 || v > 2147483647L) return 0;
    return v;
}

ChannelEvent member_event(ChannelEventKind kind, const MessageTokens& t) {
    ChannelEvent e;
    // A member message without a nick stays none.
    if (t[1].empty()) return e;
    e.kind = kind;
    e.channel = t[0];
    e.nick = t[1];
    e.files = count(t[2]);
    long speed = count(t[3]);
    // count never returns a negative, so only speeds above 10 are replaced by 0.
    e.link_speed = speed <= 10 ? int(speed) : 0;
    return e;
}

} // namespace

bool is_channel_message(int type) {
    switch (type) {
    case 401:
    case 403:
    case 405:
    case 406:
    case 407:
    case 408:
    case 409:
    case 410:
    case 617:
    case 618:
    case 824:
    case 825:
    case 830:
        return true;
    default:
        return false;
    }
}

ChannelEvent parse_channel_message(int type, const std::string& payload) {
    using K = ChannelEventKind;
    ChannelEvent e;
    if (type == 617) { // the end of the list has no fields
        e.kind = K::listing_end;
        return e;
    }
    if (!is_channel_message(type)) return e;
    MessageTokens t = tokenize(payload);
    // Every type but 617 needs the channel in the first field; without it the event stays none.
    if (t[0].empty()) return e;
    switch (type) {
    case 401:
        e.kind = K::parted;
        break;
    case 405:
        e.kind = K::joined;
        break;
    case 409:
        e.kind = K::members_end;
        break;
    case 830:
        e.kind = K::names_end;
        break;
    case 410:
        e.kind = K::topic;
        // Topic, said and listing text come from t.rest, the payload as it came from that field
        // on.
        e.text = t.rest[1];
        break;
    case 403:
    case 824:
        if (t[1].empty()) return e;
        e.kind = type == 403 ? K::said : K::action;
        e.nick = t[1];
        // An action's text is quoted; said text is the rest as it came.
        e.text = type == 403 ? t.rest[2] : t[2];
        break;
    case 618:
        e.kind = K::listing;
        // For a listing, files carries the channel's user count.
        e.files = count(t[1]);
        e.text = t.rest[2];
        break;
    case 406:
        return member_event(K::member_joined, t);
    case 407:
        return member_event(K::member_left, t);
    case 408:
        return member_event(K::member, t);
    case 825:
        return member_event(K::names_member, t);
    }
    // Kinds that break out of the switch get their channel here; member events return theirs from
    // member_event.
    e.channel = t[0];
    return e;
}

} // namespace quavern
