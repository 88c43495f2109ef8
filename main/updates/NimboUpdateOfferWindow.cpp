/*
 * Shows an update offer in its own panel and passes the user's answers to reply. The buttons
 * answer through the content's choose callback; Escape and Return click those same buttons, and
 * closing the frame replies directly. An answer does not hide the panel: that takes orderOut or
 * destruction. Later notes enter through updateNotes, where the model's changed signal rebuilds
 * the rows before the panel is resized.
 */
#include "main/updates/NimboUpdateOfferWindow.h"

#include "main/shell/AppLanguage.h"
#include "main/updates/NimboUpdateOfferContent.h"
#include "main/updates/NimboUpdateOfferModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace {

// Languages without a case of their own get English dates.
const char *releaseDateLocale(AppLanguage language)
{
    switch (language) {
    case AppLanguage::Japanese: return "ja";
    case AppLanguage::German: return "de";
    case AppLanguage::French: return "fr";
    case AppLanguage::Korean: return "ko";
    case AppLanguage::SimplifiedChinese: return "zh-Hans";
    case AppLanguage::TraditionalChinese: return "zh-Hant";
    default: return "en";
    }
}

} // namespace

NimboUpdateOfferWindow::NimboUpdateOfferWindow(Offer offer, QObject *parent)
    : QObject(parent), reply(std::move(offer.reply)), m_model(new NimboUpdateOfferModel(this))
{
    // 1.
    m_model->blocks = NimboUpdateOfferModel::parse(offer.notes, offer.markdown);
    // Blocks and flag are filled in directly, before the content is built and reads them. setNotes
    // would clear the loading flag even though notes are still expected.
    m_model->loading = offer.expectsNotes;

    // 2, 3.
    // Closing stays possible (it answers "later"); nothing else in the frame.
    m_panel = new QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_panel->setObjectName(QStringLiteral("NimboUpdateOfferWindow"));
    m_panel->setWindowTitle(QStringLiteral("Nimbrella ") + offer.version);
    m_panel->installEventFilter(this);

    // 4, 5.
    QPointer<NimboUpdateOfferWindow> self(this);
    NimboUpdateOfferContent::Fields fields;
    fields.title = m_panel->windowTitle();
    fields.installedVersion = offer.installedVersion;
    if (offer.releaseDate)
        fields.releaseDate = formatReleaseDate(*offer.releaseDate);
    fields.history = offer.history;
    fields.automaticDownloads = offer.automaticDownloads;
    fields.allowsAutomaticDownloads = offer.allowsAutomaticDownloads;
    // The guarded pointer makes a click harmless once this object is gone, and an unset reply is
    // skipped.
    fields.choose = [self](UpdateChoice choice) {
        if (self && self->reply)
            self->reply(choice);
    };
    m_content = new NimboUpdateOfferContent(m_model, std::move(fields));
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the panel to the content's size hint, so the user cannot resize it and it follows the
    // notes as they grow or shrink.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_content);
    connect(m_model, &NimboUpdateOfferModel::changed, m_content, &NimboUpdateOfferContent::refreshNotes);

    // 6.
    m_panel->adjustSize();
    // The available geometry leaves out areas such as a task bar. On 1920 by 1040 at the origin, a
    // panel of 480 by 400 lands at 720, 320.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), m_panel->size());
        frame.moveCenter(screen->availableGeometry().center());
        m_panel->move(frame.topLeft());
    }
    // The first control takes the focus; Escape and Return answer from any of them.
    if (m_content->automaticDownloadsCheckbox()->isEnabled())
        m_content->automaticDownloadsCheckbox()->setFocus(Qt::OtherFocusReason);
    m_panel->show();
    bringToFront();
}

NimboUpdateOfferWindow::~NimboUpdateOfferWindow()
{
    // The panel has no parent, so it must be deleted here, and the content goes with it. The model
    // is a child of this object and is destroyed later, so the content's plain pointer to it stays
    // valid for as long as the content exists.
    delete m_panel;
}

void NimboUpdateOfferWindow::updateNotes(const std::optional<QString> &text, bool markdown)
{
    // 1.
    m_model->setNotes(text, markdown);
    // 2. Same left edge, same vertical centre.
    if (!m_panel)
        return;
    const QRect before = m_panel->frameGeometry();
    // The inner layout is activated first because the panel's size comes from the content's;
    // adjustSize then works with the new height of the notes.
    m_content->layout()->activate();
    m_panel->layout()->activate();
    m_panel->adjustSize();
    const int height = m_panel->frameGeometry().height();
    // A frame with top 300 and height 200 has its centre at 399; at a new height of 300 its top
    // moves to 249, so it grows about equally both ways.
    m_panel->move(before.left(), before.center().y() - height / 2);
    m_panel->update();
}

void NimboUpdateOfferWindow::orderOut()
{
    if (m_panel)
        m_panel->hide();
}

void NimboUpdateOfferWindow::bringToFront()
{
    if (!m_panel)
        return;
    m_panel->raise();
    m_panel->activateWindow();
}

bool NimboUpdateOfferWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Closing is "later"; the driver orders the panel out itself.
    if (watched == m_panel && event->type() == QEvent::Close) {
        // An accepted close event would make Qt hide the panel. Ignoring it and returning true
        // leaves the panel open until orderOut is called.
        event->ignore();
        if (reply)
            reply(UpdateChoice::dismiss);
        return true;
    }
    // Keys the focused control leaves alone reach the panel: Escape is
    // "later", Return "download and install", as with a dialog's buttons.
    if (watched == m_panel && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The Enter key of the numeric keypad carries the keypad modifier, so that one is masked
        // out. Combinations such as Ctrl+Return are not treated as an answer.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier) {
            if (key->key() == Qt::Key_Escape) {
                m_content->laterButton()->click();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                m_content->installButton()->click();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// The zone decides the day: 23:30 UTC on 1 March is already 2 March at UTC+9. The Qt fallback
// converts to the same zone.
QString NimboUpdateOfferWindow::formatReleaseDate(const QDateTime &date, const QTimeZone &zone)
{
    // 1.
    const char *language = releaseDateLocale(AppLanguage::current());
    // 2. Gregorian, long date, no time; in the user's own time zone.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(language, status);
    if (U_FAILURE(status))
        locale = icu::Locale::getEnglish();
    // ICU functions return at once when handed a failed status, so it must be reset before the
    // calendar is set.
    status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", status);
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kLong, locale));
    if (!format)
        return QLocale(QString::fromLatin1(language)).toString(date.toTimeZone(zone).date(), QLocale::LongFormat);
    const QByteArray id = zone.id();
    // The format takes ownership of the new zone object. An empty identifier selects the system's
    // default zone.
    format->adoptTimeZone(id.isEmpty() ? icu::TimeZone::createDefault()
                                       : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    icu::UnicodeString out;
    format->format(UDate(date.toMSecsSinceEpoch()), out);
    // Both sides hold UTF-16, so the buffer can be copied as it is; the length is passed because
    // the buffer need not end in a null.
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}
