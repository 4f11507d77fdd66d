#pragma once
// Screenshots of the real window for a person to look at.
#include <QApplication>
#include <QDir>
#include <QWidget>

namespace quavern::test {

// Saves the widget, once pending paints are done, as screenshots/<name>.png under the build.
inline bool save_screenshot(QWidget& widget, const QString& name) {
    QApplication::processEvents();
    QDir().mkpath(QUAVERN_BINARY_DIR "/screenshots");
    return widget.grab().save(QStringLiteral(QUAVERN_BINARY_DIR "/screenshots/%1.png").arg(name));
}

} // namespace quavern::test
