/*
 * Keeps a channel's member table as a vector sorted by nick with letter case ignored, each nick at
 * most once, so every lookup is a binary search with lower_bound. put_member and remove_member
 * return the row they changed, so the view can update just that row. settle_members turns a raw
 * list that may hold duplicates into such a table.
 */
#include "chat/members.h"

#include <algorithm>

#include "core/search_state.h"

namespace quavern {

namespace {

bool nick_less(const ChannelMember& m, std::string_view nick) {
    return compare_nicks(m.nick, nick) < 0;
}

} // namespace

int find_member(const std::vector<ChannelMember>& members, std::string_view nick) {
    // lower_bound finds the first nick not less than this one; it is a match only when equal with
    // case ignored.
    auto at = std::lower_bound(members.begin(), members.end(), nick, nick_less);
    if (at == members.end() || compare_nicks(at->nick, nick) != 0) return -1;
    return int(at - members.begin());
}

int put_member(std::vector<ChannelMember>& members, const ChannelMember& member, bool& added) {
    auto at = std::lower_bound(members.begin(), members.end(), member.nick, nick_less);
    added = false;
    // A nick already present keeps its row and its spelling; only its counts change, and added
    // stays false.
    if (at != members.end() && compare_nicks(at->nick, member.nick) == 0) {
        at->files = member.files;
        at->link_speed = member.link_speed;
        return int(at - members.begin());
    }
    // A new nick beyond max_channel_members is refused with -1.
    if (members.size() >= max_channel_members) return -1;
    added = true;
    auto row = at - members.begin(); // the insertion may move the table
    members.insert(at, member);
    return int(row);
}

int remove_member(std::vector<ChannelMember>& members, std::string_view nick) {
    int row = find_member(members, nick);
    if (row >= 0) members.erase(members.begin() + row);
    return row;
}

std::vector<ChannelMember> settle_members(std::vector<ChannelMember> arriving) {
    // Stable, so of equal nicks the last one sent ends last and is the one kept.
    std::stable_sort(arriving.begin(), arriving.end(),
                     [](const ChannelMember& a, const ChannelMember& b) {
                         return compare_nicks(a.nick, b.nick) < 0;
                     });
    std::vector<ChannelMember> settled;
    settled.reserve(std::min(arriving.size(), max_channel_members));
    // For example, bob(1), Ann, BOB(2) sorts to Ann, bob(1), BOB(2). bob(1) is not the last of its
    // nick, so Ann and BOB(2) are kept. Collection stops at max_channel_members nicks.
    for (std::size_t i = 0; i < arriving.size(); ++i) {
        bool last_of_nick =
            i + 1 == arriving.size() || compare_nicks(arriving[i].nick, arriving[i + 1].nick) != 0;
        if (!last_of_nick) continue;
        if (settled.size() >= max_channel_members) break;
        settled.push_back(std::move(arriving[i]));
    }
    return settled;
}

std::string member_row(const ChannelMember& member) {
    // A row is nick, files and the link speed's name, separated by tabs.
    return member.nick + "\t" + std::to_string(member.files) + "\t" +
           link_speed_name(member.link_speed);
}

} // namespace quavern
