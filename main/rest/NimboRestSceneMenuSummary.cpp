/*
 * Builds a fixed-size, display-only panel whose whole layout is settled in its constructor. The
 * style texts and the note are measured first, their heights give the widget's size, and then
 * labels are placed at absolute positions. Nothing is laid out again later, so new content needs a
 * new widget. The lines built from the stored rows and note feed both the accessible name and a
 * custom accessibility interface that reports no children.
 */
#include "main/rest/NimboRestSceneMenuSummary.h"

#include "main/shell/Localization.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {

// The view is one static text for assistive tools: its labels are its look only.
class AccessibleSummary : public QAccessibleWidget
{
public:
    explicit AccessibleSummary(QWidget *widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        // The name is composed from the widget at each query; other kinds of text keep Qt's
        // standard answers.
        if (t == QAccessible::Name)
            return static_cast<const NimboRestSceneMenuSummary *>(widget())->accessibleText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *summaryAccessibleFactory(const QString &, QObject *object)
{
    if (auto *summary = qobject_cast<NimboRestSceneMenuSummary *>(object))
        return new AccessibleSummary(summary);
    // A null result lets Qt go on to its other factories for this object.
    return nullptr;
}

QFont textFont(const QFont &base, int pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The height of the text wrapped at `width`, rounded up, with the
// breathing room of 2 and at least `minimum`.
int measuredHeight(const QFont &font, const QString &text, int width, int minimum)
{
    // The box is 1 << 20 high so that only the width limits the wrapping.
    const QRect box = QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
    return std::max(int(std::ceil(box.height())) + 2, minimum);
}

// Texts wrap 2 points inside their frame, as they are measured.
QLabel *label(QWidget *parent, const QString &text, const QFont &font, bool wraps)
{
    auto *made = new QLabel(parent);
    made->setTextFormat(Qt::PlainText);
    made->setFont(font);
    made->setWordWrap(wraps);
    made->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    made->setContentsMargins(2, 0, 2, 0);
    made->setText(text);
    return made;
}

} // namespace

// An empty note is stored as no note, so testing `m_note` is enough when its space is reserved and
// its label placed.
NimboRestSceneMenuSummary::NimboRestSceneMenuSummary(QList<std::pair<QString, QString>> rows,
                                                     std::optional<QString> note, QWidget *parent)
    : QWidget(parent)
    , m_rows(std::move(rows))
    , m_note(note && !note->isEmpty() ? std::move(note) : std::nullopt)
{
    // The static initialiser runs once per process, so the factory is installed with the first
    // summary only.
    static const bool accessible = (QAccessible::installFactory(summaryAccessibleFactory), true);
    Q_UNUSED(accessible);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Secondary text, as the built-in modes' summaries are drawn.
    setEnabled(false);
    const bool hasRows = !m_rows.isEmpty();
    const QFont displayFont = textFont(font(), 11, QFont::Normal);
    const QFont styleFont = textFont(font(), 11, QFont::Medium);
    const QFont noteFont = textFont(font(), hasRows ? 10 : 11, QFont::Normal);

    // Measuring.
    QList<int> rowHeights;
    for (const auto &row : std::as_const(m_rows))
        rowHeights << measuredHeight(styleFont, row.second, 135, 15);
    const int noteHeight = m_note ? measuredHeight(noteFont, *m_note, 257, 14) : 0;
    const int gap = hasRows && m_note ? 3 : 0;
    const int bottomMargin = hasRows ? 6 : 4;
    // Two rows of 15 and a note of 14 give 3 + 14 + 6 + 30 = 53; the note then starts at 53 - 6 -
    // 14 = 33, which is the gap of 3 below the rows.
    int height = gap + noteHeight + bottomMargin;
    for (int rowHeight : std::as_const(rowHeights))
        height += rowHeight;
    setFixedSize(kWidth, height);

    // Placing: rows from the top edge down, the note above the bottom margin.
    int top = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        // The label's side margins of 2 leave 104 of its 108 points for text; the accessible text
        // keeps the full name.
        const QString display =
            QFontMetrics(displayFont).elidedText(m_rows.at(i).first, Qt::ElideRight, 108 - 4);
        label(this, display, displayFont, false)->setGeometry(45, top, 108, 15);
        // The frame of 139 is the measured 135 plus both margins, so the label wraps where the
        // measurement did.
        label(this, m_rows.at(i).second, styleFont, true)->setGeometry(167, top, 139, rowHeights.at(i));
        top += rowHeights.at(i);
    }
    if (m_note)
        label(this, *m_note, noteFont, true)->setGeometry(45, height - bottomMargin - noteHeight, 261, noteHeight);
    setAccessibleName(accessibleText());
}

QStringList NimboRestSceneMenuSummary::lines() const
{
    QStringList lines;
    for (const auto &[display, style] : m_rows)
        lines << L("%@ · %@", display, style);
    if (m_note && !m_note->isEmpty())
        lines << *m_note;
    return lines;
}
