#pragma once
// The Channels pane: the server's channel list (617 -> 618... -> 617), sorted by a column.
#include <vector>

#include "chat/chat_state.h"

namespace quavern {

struct App;
struct ChannelEvent;

void request_channel_list(App& app);
void channel_listing_event(App& app, const ChannelEvent& event);

// Sorts by column 0 name, 1 users, 2 topic (names and topics with letter case ignored);
// equal keys keep the name order.
void sort_listings(std::vector<ChannelListing>& list, int column, bool descending);
void show_channel_list(App& app);

// The pane's buttons, name field and list gestures.
void register_channel_pane(App& app);

} // namespace quavern
