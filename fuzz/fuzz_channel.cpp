// Channel messages: a byte stream split into frames, each parsed as a channel message and
// dispatched into a program that has joined one channel, asked to join another and asked for
// the channel list, so joins, talk, member lists, topics, kicks and the list are all reached.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chat/channel_commands.h"
#include "chat/channel_events.h"
#include "chat/channel_message.h"
#include "chat/channel_windows.h"
#include "chat/chat.h"
#include "chat/members.h"
#include "core/app.h"
#include "net/dispatch.h"
#include "net/wire.h"
#include "support/recording_view.h"

namespace {

using namespace quavern;

// Every member table sorted, a nick once, within its bound.
bool tables_sound(const App& app) {
    for (const auto& c : app.chat.channels) {
        if (!c) continue;
        if (c->members.size() > max_channel_members) return false;
        for (std::size_t i = 1; i < c->members.size(); ++i)
            if (compare_nicks(c->members[i - 1].nick, c->members[i].nick) >= 0) return false;
    }
    return app.chat.list.size() <= max_channel_listings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    test::RecordingView view; // fresh per input, so a finding never depends on earlier ones
    ManualClock clock;
    App app(view, clock);
    register_chat(app);
    app.debug_trace = data && size && (data[0] & 1);
    app.settings.sounds_enabled = 0;
    set_field(app.settings.user_name, "me");
    app.nap.state = nap_logged_in;
    app.nap.kind = kind_server;
    join_channel(app, "#Music");
    dispatch_message(app, 6, 405, "#music");
    join_channel(app, "#talk");
    channel_command(app, "/list", -1);
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (true) {
        ParsedFrame frame = parse_frame(rest);
        if (!frame.complete) break;
        ChannelEvent e = parse_channel_message(frame.type, frame.payload);
        if (e.kind != ChannelEventKind::none && e.kind != ChannelEventKind::listing_end &&
            e.channel.empty())
            __builtin_trap();
        dispatch_message(app, frame.length, frame.type, frame.payload);
        if (!tables_sound(app)) __builtin_trap();
        rest.remove_prefix(frame.size);
    }
    channels_after_frames(app);
    return 0;
}
