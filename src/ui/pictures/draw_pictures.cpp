// Draws the program's pictures into PNG files in the current directory.
// Build and run once by hand when a picture changes:
//   g++ -std=c++20 -fPIC draw_pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw
//   QT_QPA_PLATFORM=offscreen /tmp/draw
// The desktop icons quavern-48/128/256.png go to share/icons, the rest here.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <functional>
#include <string>

namespace {

// Paints onto a transparent 16×16 or larger ARGB image and writes it as name + ".png" in the
// current directory; for example, "ifolder" becomes ifolder.png. The painter is ended before
// saving so every stroke is in the file.
void save(const char* name, int w, int h, const std::function<void(QPainter&)>& draw) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    image.save(QString(name) + ".png");
}

// A shaded ball whose highlight sits above and left of centre at (6, 6). The half-pixel origin
// puts the 1 px outline on pixel centres, so the 11 px circle spans 2.5 to 13.5.
void ball(const char* name, QColor colour) {
    save(name, 16, 16, [&](QPainter& p) {
        QRadialGradient g(6, 6, 8);
        g.setColorAt(0, colour.lighter(170));
        g.setColorAt(1, colour);
        p.setPen(QPen(colour.darker(200), 1));
        p.setBrush(g);
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    });
}

// Player buttons share a dark fill with no outline; only the glyph's shapes differ.
void button(const char* name, const std::function<void(QPainter&)>& glyph) {
    save(name, 16, 16, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x20, 0x20));
        glyph(p);
    });
}

// A 5 px wide, 10 px tall triangle with its flat side at x. A dir of 1 points right and -1 points
// left, so triangle(3, 1) has its tip at (8, 8).
QPolygonF triangle(double x, double dir) {
    return QPolygonF({QPointF(x, 3), QPointF(x + 5 * dir, 8), QPointF(x, 13)});
}

// The about picture's sky, from dark blue at the top to light blue at `height`.
QLinearGradient sky(int height) {
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, QColor(0x10, 0x30, 0x70));
    g.setColorAt(1, QColor(0x90, 0xc0, 0xf0));
    return g;
}

// The program's quaver, in white: head around (120, 134), stem and flag up to y 58.
void quaver(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The rotation is undone by restore, so only the note head is tilted and the stem and flag
    // stay upright.
    p.save();
    p.translate(120, 134);
    p.rotate(-20);
    p.drawEllipse(QRectF(-14, -9, 28, 18));
    p.restore();
    // The stem runs from x 131 to 135 and from y 58 down to 132, meeting the head.
    p.drawRect(QRectF(131, 58, 4, 74));
    // The flag is an outer curve out to (160, 112) and an inner curve back to the stem at y 76,
    // closed into one filled shape.
    QPainterPath flag;
    flag.moveTo(135, 58);
    flag.cubicTo(150, 70, 175, 80, 160, 112);
    flag.cubicTo(168, 88, 150, 80, 135, 76);
    flag.closeSubpath();
    p.drawPath(flag);
}

} // namespace

// The application object exists before any painting; under the offscreen platform it needs no
// display.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // A folder made of a body with a small tab above its left end.
    save("ifolder", 16, 16, [](QPainter& p) {
        p.setPen(QColor(0x80, 0x60, 0x00));
        p.setBrush(QColor(0xf0, 0xc8, 0x40));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
    });
    // A page with its top right corner cut, carrying a small blue note: a round head, a stem and a
    // short flag.
    save("ifile", 16, 16, [](QPainter& p) {
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(10.5, 1.5), QPointF(12.5, 3.5),
                                 QPointF(12.5, 14.5), QPointF(3.5, 14.5)}));
        p.setBrush(QColor(0x20, 0x40, 0xa0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(5, 10, 3, 3));
        p.drawRect(QRectF(7, 5, 1, 7));
        p.drawRect(QRectF(7, 5, 3, 1));
    });
    save("iplaylist", 16, 16, [](QPainter& p) {
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(QColor(0xe8, 0xf0, 0xff));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(QColor(0x20, 0x40, 0xa0), 1.5));
        for (int y : {5, 8, 11})
            p.drawLine(QPointF(4, y), QPointF(12, y));
    });
    // The four status balls differ only in colour; ball derives their highlight and outline from
    // it.
    ball("isblack", QColor(0x30, 0x30, 0x30));
    ball("isred", QColor(0xd0, 0x10, 0x10));
    ball("isyellow", QColor(0xe0, 0xc0, 0x00));
    ball("isgreen", QColor(0x10, 0xa0, 0x10));
    // Online and offline use the same head-and-shoulders figure, green against grey.
    save("ionline", 16, 16, [](QPainter& p) {
        p.setPen(QColor(0x00, 0x60, 0x00));
        p.setBrush(QColor(0x30, 0xd0, 0x30));
        p.drawEllipse(QRectF(4.5, 1.5, 7, 7));
        p.drawRoundedRect(QRectF(2.5, 9.5, 11, 5), 2, 2);
    });
    save("ioffline", 16, 16, [](QPainter& p) {
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.setBrush(QColor(0xb0, 0xb0, 0xb0));
        p.drawEllipse(QRectF(4.5, 1.5, 7, 7));
        p.drawRoundedRect(QRectF(2.5, 9.5, 11, 5), 2, 2);
    });
    button("pstop", [](QPainter& p) { p.drawRect(QRectF(4, 4, 8, 8)); });
    button("ppause", [](QPainter& p) {
        p.drawRect(QRectF(4, 3, 3, 10));
        p.drawRect(QRectF(9, 3, 3, 10));
    });
    // The bar covers x 3 to 5, and the left-pointing triangles with flat sides at 10 and 14 have
    // their tips at 5 and 9.
    button("pprev", [](QPainter& p) {
        p.drawRect(QRectF(3, 3, 2, 10));
        p.drawPolygon(triangle(10, -1));
        p.drawPolygon(triangle(14, -1));
    });
    // The tips fall at 3 and 8, each triangle reaching back to its flat side 5 px to the right.
    button("pback", [](QPainter& p) {
        p.drawPolygon(triangle(8, -1));
        p.drawPolygon(triangle(13, -1));
    });
    button("pplay", [](QPainter& p) {
        p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(13, 8), QPointF(4, 14)}));
    });
    // The tips fall at 8 and 13, mirroring pback.
    button("pforward", [](QPainter& p) {
        p.drawPolygon(triangle(3, 1));
        p.drawPolygon(triangle(8, 1));
    });
    // The tips fall at 7 and 11, with the bar at x 11 to 13.
    button("pnext", [](QPainter& p) {
        p.drawPolygon(triangle(2, 1));
        p.drawPolygon(triangle(6, 1));
        p.drawRect(QRectF(11, 3, 2, 10));
    });
    save("about", 298, 211, [](QPainter& p) {
        p.fillRect(QRect(0, 0, 298, 211), sky(211));
        // A quaver over a staff.
        p.setPen(QPen(QColor(255, 255, 255, 120), 1));
        for (int i = 0; i < 5; ++i)
            p.drawLine(20, 80 + i * 12, 278, 80 + i * 12);
        quaver(p);
    });
    // The desktop icon: the same quaver on the same sky, in a rounded square.
    for (int size : {48, 128, 256})
        save(("quavern-" + std::to_string(size)).c_str(), size, size, [size](QPainter& p) {
            // Everything is drawn in 64-unit design space; at 48 px the scale is 0.75, at 256 it
            // is 4.
            p.scale(size / 64.0, size / 64.0);
            p.setPen(Qt::NoPen);
            p.setBrush(sky(64));
            p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
            // These three steps bring the quaver's middle (140, 100) to the square's centre at
            // half size: (140, 100) goes to (0, 0), stays there when halved, then moves to (32,
            // 32), which is pixel (24, 24) in the 48 px icon.
            p.translate(32, 32);
            p.scale(0.5, 0.5);
            p.translate(-140, -100); // the quaver's middle
            quaver(p);
        });
    return 0;
}
