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


def document(cls, name, title, w, h, body, extra="", resources=True):
    res = '<resources><include location="pic_pix.qrc"/></resources>' if resources else "<resources/>"
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<ui version="4.0">'
            f"<class>{name}</class>"
            + widget(cls, name, rect(0, 0, w, h), prop("windowTitle", string(title)), body, extra)
            + res + "<connections/></ui>\n")


BITRATES = ["", "256 KB/s", "192 KB/s", "160 KB/s", "128 KB/s", "112 KB/s", "96 KB/s", "80 KB/s",
            "64 KB/s", "56 KB/s", "48 KB/s", "32 KB/s", "24 KB/s", "20 KB/s"]
OPERATORS = ["", "AT LEAST", "EQUAL TO", "AT BEST"]
CONNECTIONS = ["", "T3", "T1", "DSL", "Cable", "ISDN-128K", "ISDN-56K", "56K", "33.6", "28.8", "14.4"]
MEDIA = ["Filename", "Filesize", "MPEG", "Mode", "Freq", "B/R", "Len"]

MENUS = [
    ("mn_file", "&File", [("mn_file_connect", "Connect"), ("mn_file_disconnect", "Disconnect"), None,
                          ("mn_file_preferences", "Preferences"), ("mn_file_changepass", "Change Password"),
                          None, ("mn_file_exit", "Exit")]),
    ("mn_view", "&View", [("mn_view_status", "Status"), ("mn_view_server", "Server"),
                          ("mn_view_search", "Search"), ("mn_view_hotlist", "Hot List"),
                          ("mn_view_transfer", "Transfer"), ("mn_view_library", "Library"),
                          ("mn_view_player", "Player")]),
    ("mn_actions", "&Actions", [("mn_actions_message", "Message"), ("mn_actions_hotlist", "Add to Hot List"),
                                ("mn_actions_browse", "Browse Files"), ("mn_actions_userinfo", "User Information")]),
    ("mn_help", "&Help", [("mn_help_homepage", "Home Page"), ("mn_help_newversion", "New Version"),
                          ("mn_help_about", "About"), None, ("mn_help_radio", "Quavern Radio"),
                          ("mn_help_tagger", "Quavern Tagger")]),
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
    transfer = vbox(
        label("Inbound Transfers: 0", "lb_transfer_in"),
        tree("ls_transfer_in", ["Filename", "Filesize", "User", "Status", "Speed", "Prog", "Rate", "Left"], True),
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
    tabs = widget("QTabWidget", "pg_base", prop("currentIndex", "<number>0</number>"),
                  pane("pn_status", "Status", status), pane("pn_server", "Server", server),
                  pane("pn_search", "Search", search), pane("pn_hotlist", "Hot List", hotlist),
                  pane("pn_transfer", "Transfer", transfer), pane("pg_library", "Library", library),
                  pane("pn_player", "Player", player))
    info = widget("QFrame", "pn_info", prop("frameShape", "<enum>QFrame::StyledPanel</enum>"),
                  prop("frameShadow", "<enum>QFrame::Sunken</enum>"), prop("maximumSize", size(16777215, 23)),
                  hbox(label("Offline", "lb_info"), margins=2))
    central = widget("QWidget", "centralwidget", vbox(tabs, info, spacing=2, margins=2))
    return document("QMainWindow", "wn_base", "Quavern", 663, 469, central + menubar(), actions())


def wn_msg():
    body = vbox(console("mt_msg", True), line("mt_msg_input"), spacing=2, margins=2)
    return document("QWidget", "wn_msg", "Messages From/To: ", 445, 276, body, resources=False)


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


for name, make in [("wn_base", wn_base), ("wn_msg", wn_msg), ("dl_user", dl_user), ("dl_imsg", dl_imsg),
                   ("dl_about", dl_about)]:
    counter[0] = 0
    with open(f"{name}.ui", "w") as f:
        f.write(minidom.parseString(make()).toprettyxml(indent=" "))
