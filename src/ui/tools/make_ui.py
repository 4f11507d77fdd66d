#!/usr/bin/env python3
"""Writes the window descriptions (.ui) of src/ui from the tables below.

Run from src/ui: python3 tools/make_ui.py. The .ui files are committed; edit the tables
here and run again rather than editing the generated files by hand.
"""
from xml.dom import minidom
from xml.sax.saxutils import escape

counter = [0]


def uid(prefix):
    counter[0] += 1
    return f"{prefix}_{counter[0]}"


def string(text):
    return f"<string>{escape(text)}</string>"


def prop(name, value):
    return f'<property name="{name}">{value}</property>'


def size(w, h):
    return f"<size><width>{w}</width><height>{h}</height></size>"


def rect(x, y, w, h):
    return prop("geometry", f"<rect><x>{x}</x><y>{y}</y><width>{w}</width><height>{h}</height></rect>")


def widget(cls, name, *parts):
    return f'<widget class="{cls}" name="{name}">' + "".join(parts) + "</widget>"


def item(x):
    return f"<item>{x}</item>"


def box(kind, *items, spacing=None, margins=None, stretch=None):
    parts = []
    if spacing is not None:
        parts.append(prop("spacing", f"<number>{spacing}</number>"))
    if margins is not None:
        for side in ("left", "top", "right", "bottom"):
            parts.append(prop(f"{side}Margin", f"<number>{margins}</number>"))
    attr = f' stretch="{stretch}"' if stretch else ""
    return f'<layout class="{kind}" name="{uid("layout")}"{attr}>' + "".join(parts) + "".join(item(i) for i in items) + "</layout>"


def vbox(*items, **kw):
    return box("QVBoxLayout", *items, **kw)


def hbox(*items, **kw):
    return box("QHBoxLayout", *items, **kw)


def spacer(horizontal=True):
    o = "Qt::Horizontal" if horizontal else "Qt::Vertical"
    return f'<spacer name="{uid("spacer")}">' + prop("orientation", f"<enum>{o}</enum>") + "</spacer>"


def label(text, name=None, *extra):
    return widget("QLabel", name or uid("label"), prop("text", string(text)), *extra)


def minwidth(w):
    return prop("minimumSize", size(w, 0))


def fixed(w, h):
    return prop("minimumSize", size(w, h)) + prop("maximumSize", size(w, h))


def line(name, width=None, readonly=False):
    parts = []
    if width:
        parts.append(minwidth(width))
    if readonly:
        parts.append(prop("readOnly", "<bool>true</bool>"))
    return widget("QLineEdit", name, *parts)


def spin(name, lo, hi, value):
    return widget("QSpinBox", name, prop("minimum", f"<number>{lo}</number>"),
                  prop("maximum", f"<number>{hi}</number>"), prop("value", f"<number>{value}</number>"),
                  minwidth(70))


def combo(name, items):
    return widget("QComboBox", name, *[item(prop("text", string(t))) for t in items])


def button(name, text):
    return widget("QPushButton", name, prop("text", string(text)))


def check(name, text):
    return widget("QCheckBox", name, prop("text", string(text)))


def tree(name, headers, is_list, min_w=0, min_h=0, max_w=None):
    parts = [prop("rootIsDecorated", "<bool>false</bool>")] if is_list else []
    parts.append(prop("uniformRowHeights", "<bool>true</bool>"))
    parts.append(prop("allColumnsShowFocus", "<bool>true</bool>"))
    if min_w or min_h:
        parts.append(prop("minimumSize", size(min_w, min_h)))
    if max_w:
        parts.append(prop("maximumSize", size(max_w, 16777215)))
    parts += [f"<column>{prop('text', string(h))}</column>" for h in headers]
    return widget("QTreeWidget", name, *parts)


def console(name, wrap):
    mode = "QPlainTextEdit::WidgetWidth" if wrap else "QPlainTextEdit::NoWrap"
    return widget("QPlainTextEdit", name, prop("readOnly", "<bool>true</bool>"),
                  prop("lineWrapMode", f"<enum>{mode}</enum>"))


def icon(picture):
    path = f":/pic_pix/{picture}.png"
    return prop("icon", f'<iconset resource="pic_pix.qrc"><normaloff>{path}</normaloff>{path}</iconset>')


def tool(name, picture):
    return widget("QToolButton", name, fixed(20, 20), icon(picture), prop("iconSize", size(16, 16)))


def pane(name, title, layout):
    return widget("QWidget", name, f'<attribute name="title">{string(title)}</attribute>', layout)


def document(cls, name, title, w, h, body, extra="", resources=True, tabstops=()):
    res = '<resources><include location="pic_pix.qrc"/></resources>' if resources else "<resources/>"
    tabs = ("<tabstops>" + "".join(f"<tabstop>{t}</tabstop>" for t in tabstops) + "</tabstops>"
            if tabstops else "")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<ui version="4.0">'
            f"<class>{name}</class>"
            + widget(cls, name, rect(0, 0, w, h), prop("windowTitle", string(title)), body, extra)
            + tabs + res + "<connections/></ui>\n")


BITRATES = ["", "256 KB/s", "192 KB/s", "160 KB/s", "128 KB/s", "112 KB/s", "96 KB/s", "80 KB/s",
            "64 KB/s", "56 KB/s", "48 KB/s", "32 KB/s", "24 KB/s", "20 KB/s"]
OPERATORS = ["", "AT LEAST", "EQUAL TO", "AT BEST"]
CONNECTIONS = ["", "T3", "T1", "DSL", "Cable", "ISDN-128K", "ISDN-56K", "56K", "33.6", "28.8", "14.4"]
MEDIA = ["Filename", "Filesize", "MPEG", "Mode", "Freq", "B/R", "Len"]

MENUS = [
    ("mn_file", "&File", [("mn_file_connect", "&Connect"), ("mn_file_disconnect", "&Disconnect"), None,
                          ("mn_file_preferences", "&Preferences"), ("mn_file_changepass", "C&hange Password"),
                          None, ("mn_file_exit", "E&xit")]),
    ("mn_view", "&View", [("mn_view_status", "&Status"), ("mn_view_server", "Se&rver"),
                          ("mn_view_search", "S&earch"), ("mn_view_hotlist", "&Hot List"),
                          ("mn_view_transfer", "&Transfer"), ("mn_view_library", "&Library"),
                          ("mn_view_player", "&Player"), ("mn_view_channels", "&Channels")]),
    ("mn_actions", "&Actions", [("mn_actions_message", "&Message"), ("mn_actions_hotlist", "Add to &Hot List"),
                                ("mn_actions_browse", "&Browse Files"), ("mn_actions_userinfo", "&User Information"),
                                None, ("mn_actions_rescan", "&Rescan Shared Files")]),
    ("mn_help", "&Help", [("mn_help_homepage", "&Home Page"), ("mn_help_newversion", "&New Version"),
                          ("mn_help_about", "&About"), None, ("mn_help_radio", "Quavern &Radio"),
                          ("mn_help_tagger", "Quavern &Tagger")]),
]


def menubar():
    menus = []
    for name, title, items in MENUS:
        adds = "".join('<addaction name="separator"/>' if i is None else f'<addaction name="{i[0]}"/>'
                       for i in items)
        menus.append(widget("QMenu", name, prop("title", string(title)), adds))
    adds = "".join(f'<addaction name="{m[0]}"/>' for m in MENUS)
    return widget("QMenuBar", "menubar", rect(0, 0, 663, 27), *menus, adds)


def actions():
    out = []
    for _, _, items in MENUS:
        for i in items:
            if i:
                out.append(f'<action name="{i[0]}">' + prop("text", string(i[1])) + "</action>")
    return "".join(out)


def wn_base():
    status = vbox(console("mt_status", True), line("mt_status_input"), spacing=2, margins=4)
    server = vbox(
        hbox(label("Server:"), line("tx_server_host", 294), label("Port:"), spin("ni_server_port", 1, 65535, 8888),
             button("bt_server_connect", "Connect"), button("bt_server_download", "Download List"), spacer()),
        tree("ls_server", ["Server", "IP", "Port", "Network", "Users", "Files", "Gigs"], True),
        spacing=4, margins=4)
    search = vbox(
        hbox(label("Artist:"), line("tx_search_artist", 180), label("Title:"), line("tx_search_title", 180),
             label("Max:"), spin("ni_search_max", 1, 9999, 100), spacer()),
        hbox(label("Bitrate:"), combo("cb_search_bitrateop", OPERATORS), combo("cb_search_bitrate", BITRATES),
             label("Connection:"), combo("cb_search_connop", OPERATORS), combo("cb_search_conn", CONNECTIONS),
             spacer(), button("bt_search_find", "Find It!")),
        tree("tr_search", ["Filename", "Filesize", "B/R", "Freq", "Len", "User", "Connect"], True),
        label("", "lb_search"), spacing=4, margins=4)
    hotlist = vbox(
        hbox(label("User:"), line("tx_hotlist_user", 421), button("bt_hotlist_browse", "Browse Files"),
             button("bt_hotlist_add", "Add"), spacer()),
        hbox(tree("tr_hotlist", ["User", "Connect"], True, 178, 0, 178),
             vbox(tree("ls_hotlist", ["Filename", "Filesize", "B/R", "Freq", "Len"], True),
                  label("", "lb_hotlist"), spacing=4)),
        spacing=4, margins=4)
    transfer_columns = ["Filename", "Filesize", "User", "Status", "Speed", "Prog", "Rate", "Left"]
    transfer = vbox(
        label("Inbound Transfers: 0", "lb_transfer_in"),
        tree("ls_transfer_in", transfer_columns, True),
        label("Outbound Transfers: 0", "lb_transfer_out"),
        tree("ls_transfer_out", transfer_columns, True),
        spacing=4, margins=4)
    library = vbox(
        hbox(label("Path:"), line("tx_library_path", 521), button("bt_library_scan", "Scan"), spacer()),
        tree("tr_library", MEDIA, False), label("", "lb_library"), spacing=4, margins=4)
    mono = prop("font", "<font><family>Monospace</family></font>")
    controls = hbox(*[tool(f"bt_player_{n}", f"p{n}") for n in
                      ("stop", "pause", "prev", "back", "play", "forward", "next")],
                    widget("QProgressBar", "pr_player", prop("maximum", "<number>100000</number>"),
                           prop("value", "<number>0</number>"), prop("textVisible", "<bool>false</bool>"),
                           prop("maximumSize", size(16777215, 14))), spacing=2)
    fields = f'<layout class="QGridLayout" name="{uid("layout")}">' + "".join(
        f'<item row="{r}" column="0">{label(t)}</item><item row="{r}" column="1">{line(n, 250, True)}</item>'
        for r, (t, n) in enumerate([("File:", "tx_player_file"), ("Artist:", "tx_player_artist"),
                                    ("Title:", "tx_player_title")])) + "</layout>"
    times = vbox(label("", "lb_player_pnum", mono), label("", "lb_player_ptime", mono),
                 label("", "lb_player_time", mono), spacer(False), spacing=2)
    volume = widget("QSlider", "sl_player", prop("orientation", "<enum>Qt::Vertical</enum>"),
                    prop("maximum", "<number>100</number>"), prop("minimumSize", size(12, 81)),
                    prop("maximumSize", size(20, 81)))
    toggles = vbox(check("of_player_repeat", "Repeat"), check("of_player_shuffle", "Shuffle"),
                   check("of_player_mute", "Mute"), spacing=2)
    files = vbox(button("bt_player_add", "Add"), button("bt_player_load", "Load"),
                 button("bt_player_save", "Save"), spacing=2)
    player = vbox(
        tree("ls_player", ["Num"] + MEDIA, True), label("", "lb_player"),
        hbox(vbox(fields, controls, spacing=4), times, volume, toggles, files, spacing=8),
        spacing=4, margins=4, stretch="1,0,0")
    # Made after the others so their generated names stay as they were.
    channels = vbox(
        hbox(label("Channel:"), line("tx_channels_name", 249), button("bt_channels_join", "Join"), spacer(),
             button("bt_channels_refresh", "Refresh")),
        tree("ls_channels", ["Channel", "Users", "Topic"], True), label("Channels: 0", "lb_channels"),
        spacing=4, margins=4)
    tabs = widget("QTabWidget", "pg_base", prop("currentIndex", "<number>0</number>"),
                  pane("pn_status", "Status", status), pane("pn_server", "Server", server),
                  pane("pn_search", "Search", search), pane("pn_hotlist", "Hot List", hotlist),
                  pane("pn_channels", "Channels", channels), pane("pn_transfer", "Transfer", transfer), pane("pg_library", "Library", library),
                  pane("pn_player", "Player", player))
    info = widget("QFrame", "pn_info", prop("frameShape", "<enum>QFrame::StyledPanel</enum>"),
                  prop("frameShadow", "<enum>QFrame::Sunken</enum>"), prop("maximumSize", size(16777215, 23)),
                  hbox(label("Offline", "lb_info"), margins=2))
    central = widget("QWidget", "centralwidget", vbox(tabs, info, spacing=2, margins=2))
    return document("QMainWindow", "wn_base", "Quavern", 663, 469, central + menubar(), actions())


def wn_msg():
    body = vbox(console("mt_msg", True), line("mt_msg_input"), spacing=2, margins=2)
    return document("QWidget", "wn_msg", "Messages From/To: ", 445, 276, body, resources=False)


def wn_channel():
    talk = vbox(console("mt_channel", True), line("mt_channel_input"), spacing=2)
    members = vbox(tree("ls_channel_users", ["Nick", "Files", "Speed"], True, 200, 0, 260),
                   label("0 members", "lb_channel_users"), spacing=2)
    body = vbox(line("tx_channel_topic", readonly=True), hbox(talk, members, spacing=2, stretch="1,0"),
                spacing=2, margins=2)
    return document("QWidget", "wn_channel", "Channel: ", 640, 320, body, resources=False,
                    tabstops=["mt_channel_input", "ls_channel_users", "mt_channel", "tx_channel_topic"])


def dl_user():
    def form(rows):
        cells = []
        for r, row in enumerate(rows):
            col = 0
            for text, name in row:
                cells.append(f'<item row="{r}" column="{col}">{label(text)}</item>')
                cells.append(f'<item row="{r}" column="{col + 1}">{line(name, 0, True)}</item>')
                col += 2
        return f'<layout class="QGridLayout" name="{uid("layout")}">' + "".join(cells) + "</layout>"
    panes = widget("QTabWidget", uid("tabs"),
                   pane(uid("pane"), "User", form([[("User:", "tx_user_user")], [("Level:", "tx_user_level")],
                                                   [("Conn Time:", "tx_user_conntime")],
                                                   [("Channels:", "tx_user_channels")],
                                                   [("Status:", "tx_user_status")]])),
                   pane(uid("pane"), "Sharing", form([[("Files:", "tx_user_files")],
                                                      [("Downloading:", "tx_user_downloading")],
                                                      [("Uploading:", "tx_user_uploading")],
                                                      [("Connection:", "tx_user_connection")],
                                                      [("Client:", "tx_user_client")]])),
                   pane(uid("pane"), "More", form([[("Downloads:", "tx_user_downloads")],
                                                   [("Uploads:", "tx_user_uploads")], [("IP:", "tx_user_ip")],
                                                   [("Conn Port:", "tx_user_cport"), ("Data Port:", "tx_user_dport")],
                                                   [("Email:", "tx_user_email")]])))
    body = vbox(panes, hbox(spacer(), button("bt_user_ok", "OK"), spacer()), margins=4)
    return document("QDialog", "dl_user", "User Info", 268, 230, body, resources=False)


def dl_imsg():
    text = label("", "lb_imsg", prop("alignment", "<set>Qt::AlignCenter</set>"),
                 prop("wordWrap", "<bool>true</bool>"), prop("minimumSize", size(200, 51)))
    ok = widget("QPushButton", "bt_imsg", prop("text", string("OK")), fixed(46, 26))
    body = vbox(text, hbox(spacer(), ok, spacer()), margins=4)
    return document("QDialog", "dl_imsg", "Info", 200, 90, body, resources=False)


def dl_about():
    picture = widget("QLabel", "lb_about_picture", rect(0, 0, 298, 211),
                     prop("pixmap", '<pixmap resource="pic_pix.qrc">:/pic_pix/about.png</pixmap>'))
    version = widget("QLabel", "lb_about_version", rect(168, 28, 124, 18),
                     prop("styleSheet", string("color: white;")),
                     prop("alignment", "<set>Qt::AlignRight|Qt::AlignVCenter</set>"))
    credit = widget("QLabel", "lb_about_copyright", rect(4, 6, 290, 18),
                    prop("styleSheet", string("color: white;")), prop("alignment", "<set>Qt::AlignCenter</set>"))
    url = widget("QLabel", "lb_about_url", rect(8, 180, 210, 20),
                 prop("styleSheet", string("color: navy; text-decoration: underline;")),
                 prop("cursor", "<cursorShape>PointingHandCursor</cursorShape>"))
    ok = widget("QPushButton", "bt_about_ok", rect(236, 178, 54, 26), prop("text", string("OK")))
    return document("QDialog", "dl_about", "About", 298, 211, picture + version + credit + url + ok)


LINK_SPEEDS = ["Unknown", "14.4", "28.8", "33.6", "56K", "ISDN-56K", "ISDN-128K", "Cable", "DSL", "T1", "T3"]


def dl_prefs():
    order = []  # every field in the order Tab visits them

    def text(name, limit, secret=False):
        order.append(name)
        parts = [prop("maxLength", f"<number>{limit}</number>"), minwidth(150)]
        if secret:
            parts.append(prop("echoMode", "<enum>QLineEdit::Password</enum>"))
        return widget("QLineEdit", name, *parts)

    def toggle(name, caption=""):
        order.append(name)
        return check(name, caption)

    def choice(name, items):
        order.append(name)
        return combo(name, items)

    def port(name):
        order.append(name)
        return spin(name, 1, 65535, 8888)

    def number(name, lo, hi, none_text=None, tip=None):
        order.append(name)
        parts = [prop("minimum", f"<number>{lo}</number>"), prop("maximum", f"<number>{hi}</number>"),
                 prop("value", f"<number>{lo}</number>"), minwidth(90)]
        if none_text:
            parts.append(prop("specialValueText", string(none_text)))
        if tip:
            parts.append(prop("toolTip", string(tip)))
        return widget("QSpinBox", name, *parts)

    def form(rows):
        cells = "".join(f'<item row="{r}" column="0">{label(t)}</item><item row="{r}" column="1">{w}</item>'
                        for r, (t, w) in enumerate(rows))
        end = f'<item row="{len(rows)}" column="0" colspan="2">{spacer(False)}</item>'
        return f'<layout class="QGridLayout" name="{uid("layout")}">' + cells + end + "</layout>"

    def column(*toggles):
        return vbox(*toggles, spacer(False), spacing=2)

    # Field sizes leave room for the NUL of the stored record (and the "/" a directory gets).
    user = form([("New User:", toggle("tb_prefs_new")), ("User:", text("tx_prefs_user", 99)),
                 ("Password:", text("tx_prefs_pass", 49, True)), ("E-mail:", text("tx_prefs_email", 99)),
                 ("Connection:", choice("cb_prefs_conn", LINK_SPEEDS))])
    server = form([("Type:", choice("cb_prefs_stype", ["Redirector", "Server"])),
                   ("Host:", text("tx_prefs_shost", 199)), ("Port:", port("ni_prefs_sport")),
                   ("Password:", text("tx_prefs_spass", 49, True)),
                   ("Channels:", text("tx_prefs_channels", 1000))])
    enable = toggle("tb_prefs_pon")
    proxy = form([("Enable:", hbox(enable, choice("cb_prefs_pver", ["SOCKS 4", "SOCKS 5"]), spacer())),
                  ("Host:", text("tx_prefs_phost", 199)), ("Port:", port("ni_prefs_pport")),
                  ("User:", text("tx_prefs_puser", 99)), ("Password:", text("tx_prefs_ppass", 49, True))])
    sounds = form([(caption, text(name, 499)) for caption, name in
                   [("Downloaded:", "tx_prefs_sddone"), ("Error:", "tx_prefs_sderr"),
                    ("Message:", "tx_prefs_sdmsg"), ("Connected:", "tx_prefs_sdconn"),
                    ("Disconnected:", "tx_prefs_sddisc")]])
    options = column(*[toggle(name, caption) for name, caption in
                       [("tb_prefs_saveps", "Save main window position && size"),
                        ("tb_prefs_front", "Keep main window in front"),
                        ("tb_prefs_follow", "Follow console switching"),
                        ("tb_prefs_autostart", "Start with the desktop session"),
                        ("tb_prefs_autoconn", "Auto-connect on startup"),
                        ("tb_prefs_reconn", "Re-connect on deconnection"),
                        ("tb_prefs_autores", "Auto-resume unfinished transfers"),
                        ("tb_prefs_sound", "Enable sounds")]])
    more = column(*[toggle(name, caption) for name, caption in
                    [("tb_prefs_eplayer", "Use external player"),
                     ("tb_prefs_astl", "Auto-load/save transfer list"),
                     ("tb_prefs_aspl", "Auto-load/save player list"),
                     ("tb_prefs_aswitch", "Auto-switch from/to panels"),
                     ("tb_prefs_pmwindows", "Parentless messages windows")]])
    paths = form([("Incoming:", text("tx_prefs_ipath", 1022)), ("Outgoing:", text("tx_prefs_opath", 1022)),
                  ("Library:", text("tx_prefs_lpath", 1022)), ("Player:", text("tx_prefs_ppath", 1023))])
    sharing = form([("Share files:", toggle("tb_prefs_share")),
                    ("Data port:", number("ni_prefs_dport", 0, 65535,
                                          tip="0: other users cannot connect to you")),
                    ("Upload slots:", number("ni_prefs_uslots", 1, 100)),
                    ("Uploads per user:", number("ni_prefs_uuser", 1, 100)),
                    ("Rate limit (KB/s):", number("ni_prefs_urate", 0, 1000000, "No limit"))])
    tabs = widget("QTabWidget", "pg_prefs", prop("currentIndex", "<number>0</number>"),
                  pane("pn_prefs_user", "User", user), pane("pn_prefs_server", "Server", server),
                  pane("pn_prefs_proxy", "Proxy", proxy), pane("pn_prefs_sounds", "Sounds", sounds),
                  pane("pn_prefs_options", "Options", options), pane("pn_prefs_more", "More", more),
                  pane("pn_prefs_paths", "Paths", paths), pane("pn_prefs_sharing", "Sharing", sharing))
    save = widget("QPushButton", "bt_prefs_save", prop("text", string("&Save")), prop("default", "<bool>true</bool>"))
    buttons = hbox(button("bt_prefs_cancel", "&Cancel"), spacer(), button("bt_prefs_reset", "&Reset"), spacer(),
                   save)
    body = vbox(tabs, buttons, spacing=4, margins=4)
    return document("QDialog", "dl_prefs", "Preferences", 540, 300, body, resources=False,
                    tabstops=order + ["bt_prefs_cancel", "bt_prefs_reset", "bt_prefs_save"])


for name, make in [("wn_base", wn_base), ("wn_msg", wn_msg), ("wn_channel", wn_channel), ("dl_user", dl_user), ("dl_imsg", dl_imsg),
                   ("dl_about", dl_about), ("dl_prefs", dl_prefs)]:
    counter[0] = 0
    with open(f"{name}.ui", "w") as f:
        f.write(minidom.parseString(make()).toprettyxml(indent=" "))
