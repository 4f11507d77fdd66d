/*
 * Shows the preferences dialog and saves it. Three tables tie widget names to PrefsFields members
 * through member pointers. fill copies the settings into the widgets and read_fields copies them
 * back, converting text between the display charset and storage and shifting list places by each
 * entry's first value. save checks the channel list, copies the fields with copy_preferences and
 * applies the immediate effects. It then either keeps the dialog open on a refusal or saves both
 * settings stores and closes the dialog. open_preferences destroys the dialog with mode 0, shows
 * and fills it with 1, and only refills it with 2.
 */
#include "app/prefs_dialog.h"

#include "app/launcher.h"
#include "app/prefs_save.h"
#include "core/app.h"
#include "core/dialogs.h"
#include "core/extra_settings.h"
#include "core/text.h"
#include "net/wire.h"
#include "transfer/share_settings.h"

namespace quavern {

namespace {

struct TextWidget {
    const char* widget;
    // A member pointer, used as f.*field on one PrefsFields value.
    std::string PrefsFields::*field;
};
struct FlagWidget {
    const char* widget;
    bool PrefsFields::*field;
};
struct NumberWidget {
    const char* widget;
    int PrefsFields::*field;
    // Example: link_speed has first 1, so a value of 3 shows as list place 2, and reading place -1
    // stores 0.
    int first; // the value of the first item of a list; a number field shows the value
};

using F = PrefsFields;

const TextWidget text_widgets[] = {
    {"tx_prefs_user", &F::user},
    {"tx_prefs_pass", &F::password},
    {"tx_prefs_email", &F::email},
    {"tx_prefs_shost", &F::server_host},
    {"tx_prefs_spass", &F::server_password},
    {"tx_prefs_phost", &F::proxy_host},
    {"tx_prefs_puser", &F::proxy_user},
    {"tx_prefs_ppass", &F::proxy_password},
    {"tx_prefs_sddone", &F::sound_downloaded},
    {"tx_prefs_sderr", &F::sound_error},
    {"tx_prefs_sdmsg", &F::sound_message},
    {"tx_prefs_sdconn", &F::sound_connected},
    {"tx_prefs_sddisc", &F::sound_disconnected},
    {"tx_prefs_ipath", &F::incoming_path},
    {"tx_prefs_opath", &F::outgoing_path},
    {"tx_prefs_lpath", &F::library_path},
    {"tx_prefs_ppath", &F::player_path},
};

const FlagWidget flag_widgets[] = {
    {"tb_prefs_new", &F::new_user},
    {"tb_prefs_pon", &F::proxy_on},
    {"tb_prefs_saveps", &F::save_window_area},
    {"tb_prefs_front", &F::keep_in_front},
    {"tb_prefs_follow", &F::follow_console},
    {"tb_prefs_autostart", &F::autostart},
    {"tb_prefs_autoconn", &F::autoconnect},
    {"tb_prefs_reconn", &F::reconnect},
    {"tb_prefs_autores", &F::auto_resume},
    {"tb_prefs_sound", &F::sounds_enabled},
    {"tb_prefs_eplayer", &F::external_player},
    {"tb_prefs_astl", &F::autoload_transfers},
    {"tb_prefs_aspl", &F::autoload_playlist},
    {"tb_prefs_aswitch", &F::auto_switch},
    {"tb_prefs_pmwindows", &F::parentless_msg_windows},
    {"tb_prefs_share", &F::share_enabled},
};

// Lists give their item's place (-1 for none); counted from `first` in the fields.
const NumberWidget number_widgets[] = {
    {"cb_prefs_conn", &F::link_speed, 1},      {"cb_prefs_stype", &F::server_type, 1},
    {"ni_prefs_sport", &F::server_port, 0},    {"cb_prefs_pver", &F::proxy_version, 1},
    {"ni_prefs_pport", &F::proxy_port, 0},     {"ni_prefs_dport", &F::data_port, 0},
    {"ni_prefs_uslots", &F::upload_slots, 0},  {"ni_prefs_uuser", &F::uploads_per_user, 0},
    {"ni_prefs_urate", &F::upload_rate_kb, 0},
};

// The channel list lives in the extra settings rather than in PrefsFields, so it is filled apart.
void fill(App& app) {
    PrefsFields f = prefs_fields_of(app.settings);
    View& view = *app.view;
    for (const TextWidget& t : text_widgets)
        view.set_text(t.widget, to_display_charset(app, f.*t.field));
    for (const FlagWidget& t : flag_widgets)
        view.set_value(t.widget, f.*t.field ? 1 : 0);
    for (const NumberWidget& n : number_widgets)
        view.set_value(n.widget, f.*n.field - n.first);
    view.set_text("tx_prefs_channels", to_display_charset(app, app.extra.join_channels));
}

PrefsFields read_fields(App& app) {
    PrefsFields f;
    View& view = *app.view;
    for (const TextWidget& t : text_widgets)
        f.*t.field = from_display_charset(app, view.text(t.widget));
    for (const FlagWidget& t : flag_widgets)
        f.*t.field = view.value(t.widget) != 0;
    for (const NumberWidget& n : number_widgets)
        f.*n.field = view.value(n.widget) + n.first;
    return f;
}

void save(App& app) {
    Settings& s = app.settings;
    bool channels_valid = false;
    std::string channels = clean_channel_names(
        from_display_charset(app, app.view->text("tx_prefs_channels")), channels_valid);
    // An invalid channel list stops the save before any field is copied.
    if (!channels_valid)
        return message_box(app, "dl_prefs", "Channels: at most %zu names of %zu characters !",
                           max_join_channels, max_channel_name);
    // The copy from before the save is compared afterwards to react to changed share settings.
    const Settings before = s;
    PrefsSaveResult r = copy_preferences(s, read_fields(app));
    // These effects are applied before the refusal check, so they hold even when the dialog stays
    // open.
    if (r.in_front_changed) app.view->set_in_front(s.keep_in_front != 0);
    // A note goes over the dialog while a refusal keeps it open: the main window takes no
    // clicks until the dialog closes.
    const char* note_parent = r.refusal.empty() ? "wn_base" : "dl_prefs";
    // Takes effect at once, so no note asks for a restart.
    if (r.follow_changed) app.view->set_on_all_workspaces(s.follow_console != 0);
    // The autostart entry is added or removed only when that flag changed.
    if (r.autostart_changed) set_launcher_entry(app, s.autostart != 0);
    // The sign of player_note chooses which restart note is shown.
    if (r.player_note > 0)
        message_box(app, note_parent,
                    "You need to restart Quavern to disable the internal player !");
    if (r.player_note < 0)
        message_box(app, note_parent,
                    "You need to restart Quavern to enable the internal player !");
    // On a refusal nothing is written to disk, the channel list is not stored, and the dialog
    // stays open.
    if (!r.refusal.empty()) {
        message_box(app, "dl_prefs", "%s", r.refusal.c_str());
        return;
    }
    save_settings(app);
    app.extra.join_channels = channels;
    save_extra_settings(app);
    // Message 7 with the user name goes out only for a new user while connected but not yet logged
    // in.
    if (s.new_user && app.nap.state == nap_connected)
        send_message(app, 7, "%s", field_text(s.user_name).c_str());
    // The dialog closes before share changes are handled.
    open_preferences(app, 0);
    on_share_settings_changed(app, before);
}

} // namespace

void open_preferences(App& app, int mode) {
    // Mode 0 destroys the dialog; mode 1 shows it and fills it, and any other mode only refills
    // it.
    if (mode == 0) {
        app.view->destroy_window("dl_prefs");
        return;
    }
    if (mode == 1) app.view->show_window("dl_prefs");
    fill(app);
}

void register_preferences(App& app) {
    // The hook lets other code open the dialog without this file.
    app.hooks.open_preferences = open_preferences;
    on(app, "bt_prefs_save", [](App& a, const UiEvent&) { save(a); });
    on(app, "bt_prefs_reset", [](App& a, const UiEvent&) {
        // The defaults stay in memory even when the dialog is then canceled.
        make_default_settings(a);
        // The extra settings also return to a default-constructed state.
        a.extra = {};
        open_preferences(a, 2);
    });
    on(app, "bt_prefs_cancel", [](App& a, const UiEvent&) { open_preferences(a, 0); });
    // Closing the window acts like Cancel.
    on(app, "dl_prefs", [](App& a, const UiEvent& e) {
        if (e.kind == UiEvent::Close) open_preferences(a, 0);
    });
}

} // namespace quavern
