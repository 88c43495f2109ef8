/*
 * Lays out the offer once in the constructor; afterwards only the notes change, when refreshNotes
 * rebuilds them from the model's loading flag and blocks. Each footer button reports its choice
 * through the choose callback, while the checkbox writes straight to the automaticDownloads
 * binding. Links in the notes and the changelog link both pass through openLink. The height of the
 * notes depends on the final width, so the constructor settles the width before it first calls
 * refreshNotes.
 */
#include "main/updates/NimboUpdateOfferContent.h"

#include "main/settings/SettingsControls.h"
#include "main/settings/SettingsPageKit.h"
#include "main/settings/SettingsPalette.h"
#include "main/settings/SettingsSymbols.h"
#include "main/settings/SymbolView.h"
#include "main/shell/Localization.h"
#include "main/updates/NimboUpdateOfferModel.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Plain text format keeps titles, versions and dates literal: a "<b>" inside them is shown, not
// interpreted.
QLabel *offerLabel(const QString &text, int size, QFont::Weight weight = QFont::Normal, bool secondary = false)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(settingsFont(size, weight));
    label->setWordWrap(true);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Falls back to the icon in the resources folder when the application has set no window icon.
QIcon applicationIcon()
{
    const QIcon window = QApplication::windowIcon();
    if (!window.isNull())
        return window;
    return QIcon(AppPaths::resources() + QStringLiteral("/menubar/nimbo.svg"));
}

// A label of rich text this program made: links go through the https rule.
QLabel *richLabel(const QString &html)
{
    auto *label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    label->setFont(settingsFont(13));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With this on, QLabel would open the address itself and not emit linkActivated, so the check
    // in openLink would be bypassed.
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString &link) { NimboUpdateOfferContent::openLink(QUrl(link)); });
    return label;
}

} // namespace

NimboUpdateOfferContent::NimboUpdateOfferContent(NimboUpdateOfferModel *model, Fields fields, QWidget *parent)
    : QWidget(parent), m_model(model), m_fields(std::move(fields))
{
    setFixedWidth(NimboUpdateOfferWindow::kWidth);
    auto *root = new QVBoxLayout(this);
    root->setSpacing(17);
    root->setContentsMargins(24, 24, 24, 24);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(applicationIcon().pixmap(32, 32));
    icon->setFixedSize(32, 32);
    icon->setAccessibleName(QString());
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    QLabel *title = offerLabel(m_fields.title, 20, QFont::DemiBold);
    title->setObjectName(QStringLiteral("offerTitle"));
    titles->addWidget(title);
    QLabel *installed = offerLabel(L("当前版本 %@", m_fields.installedVersion), 12, QFont::Normal, true);
    installed->setObjectName(QStringLiteral("installedVersion"));
    titles->addWidget(installed);
    header->addLayout(titles, 1);
    root->addLayout(header);

    // Body.
    auto *body = new QVBoxLayout;
    body->setSpacing(10);
    auto *dated = new QVBoxLayout;
    dated->setSpacing(6);
    if (m_fields.releaseDate) {
        QLabel *date = offerLabel(*m_fields.releaseDate, 12, QFont::Normal, true);
        date->setObjectName(QStringLiteral("releaseDate"));
        dated->addWidget(date);
    }
    m_notes = new QWidget;
    m_notes->setObjectName(QStringLiteral("releaseNotes"));
    m_notesLayout = new QVBoxLayout(m_notes);
    m_notesLayout->setSpacing(6);
    m_notesLayout->setContentsMargins(0, 0, 0, 0);
    m_notesArea = new QScrollArea;
    m_notesArea->setFrameShape(QFrame::NoFrame);
    m_notesArea->setWidgetResizable(true);
    m_notesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notesArea->setWidget(m_notes);
    // QScrollArea::setWidget switches on the widget's background fill, so both fills are turned
    // off after that call. The canvas colour drawn in paintEvent then shows through behind the
    // notes.
    m_notesArea->viewport()->setAutoFillBackground(false);
    m_notes->setAutoFillBackground(false);
    dated->addWidget(m_notesArea);
    body->addLayout(dated);
    if (m_fields.history) {
        auto *link = new QWidget;
        auto *linkRow = new QHBoxLayout(link);
        linkRow->setContentsMargins(0, 0, 0, 0);
        linkRow->setSpacing(4);
        const QString address = m_fields.history->toString(QUrl::FullyEncoded);
        // The address stands inside an attribute, so "?a=1&b=2" must become "?a=1&amp;b=2". Both
        // values go into one arg() call, which fills the places in a single pass; with chained
        // calls, a "%2F" in the encoded address would be taken for the second place.
        m_history = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(),
                                                                          L("查看完整更新日志").toHtmlEscaped()));
        m_history->setObjectName(QStringLiteral("historyLink"));
        m_history->setTextFormat(Qt::RichText);
        m_history->setFont(settingsFont(12, QFont::Medium));
        m_history->setOpenExternalLinks(false);
        m_history->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        connect(m_history, &QLabel::linkActivated, this, [](const QString &href) { openLink(QUrl(href)); });
        linkRow->addWidget(m_history);
        auto *arrow = new SymbolView(SettingsSymbols::icon(QStringLiteral("arrow.up.right")), 9);
        arrow->setAccessibleName(QString());
        linkRow->addWidget(arrow, 0, Qt::AlignVCenter);
        linkRow->addStretch(1);
        body->addWidget(link);
    }
    root->addLayout(body);

    // Footer.
    auto *footer = new QVBoxLayout;
    footer->setSpacing(12);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    footer->addWidget(divider);
    auto *choices = new QHBoxLayout;
    choices->setSpacing(8);
    m_automatic = new QCheckBox(L("自动下载更新"));
    m_automatic->setFont(settingsFont(13));
    m_automatic->setChecked(m_fields.automaticDownloads.get());
    m_automatic->setEnabled(m_fields.allowsAutomaticDownloads);
    // Reads the binding back after writing, so the box shows the value actually held even if the
    // write did not take. It listens to clicked, which setChecked does not emit, so the correction
    // cannot trigger the handler again.
    connect(m_automatic, &QCheckBox::clicked, this, [this](bool on) {
        m_fields.automaticDownloads.set(on);
        m_automatic->setChecked(m_fields.automaticDownloads.get());
    });
    choices->addWidget(m_automatic);
    choices->addSpacing(12);
    choices->addStretch(1);
    m_skip = new QPushButton(L("跳过此版本"));
    m_skip->setFlat(true);
    m_later = new QPushButton(L("稍后"));
    m_install = new QPushButton(L("下载并安装"));
    // These flags let Return press the button while it has the focus. The panel is no QDialog, so
    // from other controls the key is handled by the window's event filter.
    m_install->setDefault(true);
    m_install->setAutoDefault(true);
    const QList<std::pair<QPushButton *, UpdateChoice>> buttons{
        {m_skip, UpdateChoice::skip}, {m_later, UpdateChoice::dismiss}, {m_install, UpdateChoice::install}};
    for (const auto &[button, choice] : buttons) {
        button->setFont(settingsFont(13));
        choices->addWidget(button);
        // The init-capture copies the loop's choice into the closure, so each button keeps its own
        // value after the local list is gone. Without a choose callback a click does nothing.
        connect(button, &QPushButton::clicked, this, [this, choice = choice] {
            if (m_fields.choose)
                m_fields.choose(choice);
        });
    }
    footer->addLayout(choices);
    root->addLayout(footer);
    // Wider than the usual width when the footer's texts need it.
    setFixedWidth(std::max(NimboUpdateOfferWindow::kWidth, choices->sizeHint().width() + 48));

    refreshNotes();
}

// Discards all rows and builds them anew, then fixes the height of the scroll area. It can run any
// number of times, so each setting that one pass may change is set again by the next.
void NimboUpdateOfferContent::refreshNotes()
{
    // Deleting a layout item does not delete its widget, so both are deleted. The trailing stretch
    // has no widget, and deleting null is harmless. A bullet's row takes its marker and text with
    // it.
    while (QLayoutItem *item = m_notesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto secondary = [](const QString &text) {
        QLabel *label = offerLabel(text, 13, QFont::Normal, true);
        label->setObjectName(QStringLiteral("notesPlaceholder"));
        return label;
    };
    // Loading takes precedence over empty, so "no notes" appears only once none are expected.
    // Blocks already present while loading are still listed below the placeholder.
    if (m_model->loading)
        m_notesLayout->addWidget(secondary(L("正在读取更新内容…")));
    else if (m_model->blocks.isEmpty())
        m_notesLayout->addWidget(secondary(L("此版本暂无更新说明。")));
    for (const NimboUpdateOfferModel::Block &block : std::as_const(m_model->blocks)) {
        QLabel *text = richLabel(block.content);
        // The accessible name carries the text without markup, since the label's own text is HTML.
        text->setAccessibleName(block.text);
        switch (block.kind) {
        case NimboUpdateOfferModel::Block::Kind::heading:
            text->setFont(settingsFont(13, QFont::DemiBold));
            m_notesLayout->addWidget(text);
            break;
        case NimboUpdateOfferModel::Block::Kind::paragraph: m_notesLayout->addWidget(text); break;
        case NimboUpdateOfferModel::Block::Kind::bullet: {
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(6);
            QLabel *marker = offerLabel(block.marker, 13);
            marker->setWordWrap(false);
            marker->setAccessibleName(QString());
            layout->addWidget(marker, 0, Qt::AlignTop);
            // The stretch factor of 1 gives the text all width beside the marker, and top
            // alignment keeps the marker at the first line of a wrapped item.
            layout->addWidget(text, 1, Qt::AlignTop);
            m_notesLayout->addWidget(row);
            break;
        }
        }
    }
    m_notesLayout->addStretch(1);
    // Rows added to a shown panel would show only later; the height below
    // counts them now.
    for (int i = 0; i < m_notesLayout->count(); ++i)
        if (QWidget *row = m_notesLayout->itemAt(i)->widget())
            row->setVisible(true);

    // The notes take their own height up to the limit, then scroll with the
    // indicators showing and a trailing inset.
    const int width = maximumWidth() - 48;
    // Removes the inset that an earlier scrolling pass may have left, so that the rows are
    // measured at full width.
    m_notes->setContentsMargins(0, 0, 0, 0);
    m_notesLayout->invalidate();
    // Wrapped labels grow taller as they get narrower, so the height is asked for the real text
    // width: a fixed width of 500 leaves 452 between the margins. The cached sizes were dropped
    // just before, as they may describe the old rows.
    const int height = m_notesLayout->hasHeightForWidth() ? m_notesLayout->heightForWidth(width)
                                                          : m_notesLayout->sizeHint().height();
    // Notes of exactly 188 fit without a scroll bar; 189 is the first height that scrolls.
    const bool scrolls = height > kNotesMaximumHeight;
    if (scrolls) {
        m_notes->setContentsMargins(0, 0, 12, 0);
        m_notesArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_notesArea->setFixedHeight(kNotesMaximumHeight);
    } else {
        m_notesArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_notesArea->setFixedHeight(height);
    }
}

// Returns false for invalid addresses and for other schemes such as http, file or mailto, and for
// relative links, which have no scheme. True means the address was passed to the desktop, not that
// something opened.
bool NimboUpdateOfferContent::openLink(const QUrl &address)
{
    if (!address.isValid() || address.scheme().toLower() != QLatin1String("https"))
        return false;
    QDesktopServices::openUrl(address);
    return true;
}

// Fills the whole widget, margins included, and looks the colour up at each paint rather than
// keeping a copy.
void NimboUpdateOfferContent::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), SettingsPalette::canvas().resolved(this));
}
