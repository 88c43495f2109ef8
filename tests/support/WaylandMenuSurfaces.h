#pragma once

// The program's own menus on a Wayland compositor started by
// tests/support/run-on-wayland.sh: layer surfaces it places itself, read from
// its Wayland requests (WAYLAND_DEBUG=client, its standard error), and the
// test's pointer over them.

#include "support/WaitUntil.h"
#include "support/WaylandVirtualInput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace WaylandTest {

// The program's layer surfaces, as its requests in the WAYLAND_DEBUG log
// (its standard error) describe them.
class LayerSurfaces
{
public:
    struct Surface
    {
        int serial = 0; // in order of making
        QString object; // zwlr_layer_surface_v1@N
        QString surface; // its wl_surface@N
        QRect frame; // on its output, anchored at the top left
        bool shown = false; // a picture was attached
        bool live = true;
        int keyboard = 0; // keyboard interactivity asked
    };

    explicit LayerSurfaces(QString log) : m_log(std::move(log)) {}

    // The menu surfaces shown now, oldest first (the output's click catchers
    // have another namespace).
    QList<Surface> shown()
    {
        read();
        QList<Surface> result;
        for (const Surface &s : std::as_const(m_surfaces))
            if (s.live && s.shown && s.frame.isValid())
                result.append(s);
        return result;
    }
    int lastSerial()
    {
        read();
        return m_serial;
    }
    // A menu surface made after `serial` and shown, once its frame has
    // stayed put for a while (a menu filling in its lines grows).
    std::optional<Surface> newSince(int serial, int limitMs)
    {
        std::optional<Surface> found;
        QElapsedTimer still;
        waitUntil(
            [&] {
                std::optional<Surface> now;
                for (const Surface &s : shown())
                    if (s.serial > serial)
                        now = s;
                if (!now || !found || now->serial != found->serial || now->frame != found->frame)
                    still.start();
                found = now;
                return found && still.elapsed() >= 400;
            },
            limitMs);
        return found && still.elapsed() >= 400 ? found : std::nullopt;
    }

private:
    void read()
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_read))
            return;
        m_pending += file.readAll();
        m_read = file.pos();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            parse(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
    }
    void parse(const QString &line)
    {
        static const QRegularExpression request(QStringLiteral(R"(-> (\w+@\d+)\.(\w+)\((.*)\)\s*$)"));
        const QRegularExpressionMatch m = request.match(line);
        if (!m.hasMatch())
            return;
        const QString object = m.captured(1);
        const QString name = m.captured(2);
        const QString arguments = m.captured(3);
        const auto numbers = [&] {
            QList<int> values;
            for (const QString &part : arguments.split(QLatin1Char(',')))
                values.append(part.trimmed().toInt());
            return values;
        };
        if (name == QLatin1String("get_layer_surface")) {
            static const QRegularExpression made(QStringLiteral(R"(new id (\w+@\d+), (wl_surface@\d+), .*"nimbrella")"));
            const QRegularExpressionMatch n = made.match(arguments);
            if (!n.hasMatch())
                return;
            Surface s;
            s.serial = ++m_serial;
            s.object = n.captured(1);
            s.surface = n.captured(2);
            m_surfaces.insert(s.object, s);
            m_bySurface.insert(s.surface, s.object);
            return;
        }
        if (name == QLatin1String("attach") && m_bySurface.contains(object) && !arguments.startsWith(QLatin1String("nil"))) {
            auto it = m_surfaces.find(m_bySurface.value(object));
            if (it != m_surfaces.end() && it->live)
                it->shown = true;
            return;
        }
        auto it = m_surfaces.find(object);
        if (it == m_surfaces.end() || !it->live)
            return;
        if (name == QLatin1String("set_size")) {
            const QList<int> v = numbers();
            if (v.size() == 2)
                it->frame.setSize({v[0], v[1]});
        } else if (name == QLatin1String("set_margin")) {
            const QList<int> v = numbers(); // top, right, bottom, left
            if (v.size() == 4)
                it->frame.moveTopLeft({v[3], v[0]});
        } else if (name == QLatin1String("set_keyboard_interactivity")) {
            it->keyboard = numbers().value(0);
        } else if (name == QLatin1String("destroy")) {
            it->live = false;
            m_bySurface.remove(it->surface);
        }
    }

    QString m_log;
    qint64 m_read = 0;
    QByteArray m_pending;
    int m_serial = 0;
    QHash<QString, Surface> m_surfaces;
    QHash<QString, QString> m_bySurface;
};

// The middle heights of the items of the menu at `frame` that show a
// submenu's arrow at their right end: dark strokes on the menu's light face.
// A shortcut's last letters may be taken for one; hovering tells.
inline QList<int> arrowRows(const QImage &shot, const QRect &frame)
{
    QList<int> rows;
    const QRgb face = shot.pixel(frame.right() - 3, frame.top() + frame.height() / 2);
    int runStart = -1;
    for (int y = frame.top() + 2; y <= frame.bottom() - 1; ++y) {
        bool dark = false;
        for (int x = frame.right() - 18; x <= frame.right() - 4 && !dark; ++x)
            dark = qAbs(qGray(shot.pixel(x, y)) - qGray(face)) > 90;
        if (dark && runStart < 0)
            runStart = y;
        if (!dark && runStart >= 0) {
            if (y - runStart >= 4)
                rows.append((runStart + y - 1) / 2);
            runStart = -1;
        }
    }
    return rows;
}

// The pointer comes to rest on `p` as a hand moves it, with a motion over
// the surface it entered: KWin tells a surface entered by a jump only where
// the pointer came in, which Qt takes for no hover.
inline void hover(WaylandVirtualInput &input, QPoint p)
{
    input.moveTo(p - QPoint(4, 0));
    input.moveTo(p);
}

// The menu a click on the program's icon opens. Nothing tells from outside
// when the item is ready for a click: one that came too early is made again.
inline std::optional<LayerSurfaces::Surface> openTrayMenu(WaylandVirtualInput &input, LayerSurfaces &surfaces, QPoint icon)
{
    std::optional<LayerSurfaces::Surface> menu;
    for (int attempt = 0; attempt < 5 && !menu; ++attempt) {
        const int before = surfaces.lastSerial();
        input.click(icon);
        menu = surfaces.newSince(before, 4000);
    }
    return menu;
}

} // namespace WaylandTest
