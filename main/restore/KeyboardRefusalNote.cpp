/*
 * Puts a label with a fixed warning on the given covers that have a screen, and has the text
 * spoken once per run of covers. show() takes the whole list every time: labels of covers left out
 * are dropped, missing ones are made and the others placed again. An empty list ends the run,
 * which is also how the destructor clears up.
 */
#include "main/restore/KeyboardRefusalNote.h"

#include "main/covers/CoverWindow.h"
#include "main/shell/Localization.h"
#include "main/shell/SpokenNotice.h"

#include <QLabel>
#include <QScreen>

#include <algorithm>

KeyboardRefusalNote::KeyboardRefusalNote() = default;

KeyboardRefusalNote::~KeyboardRefusalNote()
{
    show({});
}

QString KeyboardRefusalNote::text()
{
    return L("GNOME 拒绝了岚帷在休息时阻止它的快捷键（“允许阻止快捷键”时选择了“拒绝”）：休息期间 GNOME 的快捷键仍然有效，例如 Super+Page Down 会切换工作区，使一台显示器失去遮罩。可以在 GNOME 设置 → 应用程序 → 岚帷 中允许。");
}

void KeyboardRefusalNote::show(const QList<CoverWindow *> &covers)
{
    // A label may already have been deleted, which leaves its QPointer null and only the entry to
    // erase. The cover is compared by address and not used, as it may no longer exist.
    for (auto it = m_labels.begin(); it != m_labels.end();) {
        if (!covers.contains(it.key()) || !it.value()) {
            if (it.value())
                it.value()->deleteLater();
            it = m_labels.erase(it);
        } else {
            ++it;
        }
    }
    if (covers.isEmpty()) {
        // Said again at the next rest that shows it.
        m_said = false;
        return;
    }
    for (CoverWindow *cover : covers) {
        const QScreen *screen = cover->screen();
        if (!screen)
            continue;
        QPointer<QLabel> &label = m_labels[cover];
        if (!label) {
            label = new QLabel(text());
            label->setObjectName(QStringLiteral("keyboardRefusalNote"));
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignCenter);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Readable over any cover, light or dark.
            label->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(24, 24, 24, 215); border-radius: 10px; padding: 12px 16px; }"));
            QFont font = label->font();
            font.setPointSizeF(std::max(font.pointSizeF(), 12.0));
            label->setFont(font);
        }
        // Across the top of the free region, clear of the text and clock.
        const QRectF region = CoverWindow::restCardRegion(screen);
        const int width = int(std::min(640.0, region.width()));
        // Made relative to the screen for clearOfArtwork() and moved back afterwards. On a screen
        // starting at x 1920, a region centred at 2880 with a width of 640 gives 2880 - 320 - 1920
        // = 640.
        const QRect local(int(region.center().x() - width / 2.0) - screen->geometry().x(), int(region.top()) - screen->geometry().y(),
                          width, label->heightForWidth(width));
        const QRect placed = cover->clearOfArtwork(local);
        cover->placeOnSurface(label, QRectF(placed.translated(screen->geometry().topLeft())));
    }
    if (!m_said) {
        m_said = true;
        if (!m_spoken)
            m_spoken = std::make_unique<SpokenNotice>();
        m_spoken->say(text());
    }
}
