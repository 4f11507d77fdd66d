#pragma once
// A channel's member table: sorted by nick with letter case ignored, each nick once.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "chat/chat_state.h"
#include "net/transfer_names.h"

namespace quavern {

// <0, 0, >0 as a sorts before, with, or after b, ASCII letter case ignored: the one order of
// names the whole program uses.
inline int compare_nicks(std::string_view a, std::string_view b) {
    return compare_nocase(a, b);
}

// The row of the nick, or -1.
int find_member(const std::vector<ChannelMember>& members, std::string_view nick);

// Adds the member, or updates the one of the same nick (its first spelling kept). Returns
// its row; `added` says whether the table grew. A full table refuses a new nick (-1).
int put_member(std::vector<ChannelMember>& members, const ChannelMember& member, bool& added);

// Removes the nick; its row before it went, or -1 when it was not there.
int remove_member(std::vector<ChannelMember>& members, std::string_view nick);

// A member list received whole (408s or 825s): sorted, a nick once (the last one sent wins),
// cut at the table's size.
std::vector<ChannelMember> settle_members(std::vector<ChannelMember> arriving);

// The row a member shows as: nick, files, link speed name.
std::string member_row(const ChannelMember& member);

} // namespace quavern
