/*
 * Lays out a text horizontally or in columns, draws it with its typewriter or fade effect, and
 * lets the user move it by mouse or arrow keys. prepareLayout() caches the layout and must run
 * before the layout members are read. updateAnimation() starts and stops the effect, while each
 * paint works out the effect's state from the time since m_animationStart, so a late frame causes
 * no drift. An edit only changes m_editedPosition, which is drawn as a shift of the unchanged
 * layout. setOnPositionCommit() switches the editing input on and off.
 */
#include "main/styles/views/NimboTextView.h"

#include "main/shell/Localization.h"
#include "main/styles/views/NimboAccessibilityDisplayOptions.h"
#include "main/styles/views/NimboArtworkPainter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// In seconds, like the clock's uptime.
constexpr double fadeDuration = 0.7;

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x2028 || u == 0x2029 || u == 0x85;
}

bool startsWithLineBreak(const QString &character)
{
    // Looking at the first code unit is enough: CR LF forms one user-perceived character, and its
    // CR already counts as a break.
    return !character.isEmpty() && isLineBreak(character.front());
}

// QTextLayout breaks lines only at U+2028; the other breaks keep their
// length so that character offsets stay valid. CR LF is one break.
QString layoutText(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The CR becomes a zero-width space and the LF, on the next pass, the separator: "a\r\nb"
        // keeps its four code units and breaks once.
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            text[i] = QChar(0x200B);
        else if (isLineBreak(text[i]))
            text[i] = QChar::LineSeparator;
    }
    return text;
}

} // namespace

// MARK: Placement

QPointF NimboTextView::Placement::center(QPointF n) const
{
    // Maps 0, 0.5 and 1 to the lower limit, the midpoint and the upper limit, each half with its
    // own scale, so that 0.5 means the middle even when the room above and below differs. With
    // 100, 500 and 800, 0.25 gives 300 and 0.75 gives 650.
    const double y = n.y() <= 0.5 ? verticalLower + (midpointY - verticalLower) * 2 * n.y()
                                  : midpointY + (verticalUpper - midpointY) * (2 * n.y() - 1);
    return {horizontalLower + (horizontalUpper - horizontalLower) * n.x(), y};
}

// The inverse of center() for the point `p`, clamped to the limits. `q` is the position so far: an
// axis on which the block has no room to move keeps its value from there instead of dividing by
// zero.
QPointF NimboTextView::Placement::normalizedPosition(QPointF p, QPointF q) const
{
    double ny = q.y();
    const double above = midpointY - verticalLower, below = verticalUpper - midpointY;
    if (above != 0 || below != 0) {
        const double y = std::clamp(p.y(), verticalLower, verticalUpper);
        if (y == midpointY)
            ny = 0.5;
        else if (above > 0 && midpointY > y)
            ny = (y - verticalLower) / above * 0.5;
        else
            ny = below > 0 ? 0.5 + (y - midpointY) / below * 0.5 : 0.5;
    }
    double nx = q.x();
    const double length = horizontalUpper - horizontalLower;
    if (length > 0)
        nx = (std::clamp(p.x(), horizontalLower, horizontalUpper) - horizontalLower) / length;
    return {nx, ny};
}

// MARK: Construction

NimboTextView::NimboTextView(const NimboTextConfiguration &configuration, bool alongsideAutomaticClock, double bottomRestoreClearance,
                             Clock &clock, QWidget *parent)
    : QWidget(parent), m_configuration(configuration), m_alongsideAutomaticClock(alongsideAutomaticClock),
      m_bottomRestoreClearance(bottomRestoreClearance), m_clock(clock), m_timer(clock.createTimer())
{
    // The view starts out as pure decoration that lets the mouse through and takes no focus;
    // updateEditingInput() reverses this while a commit function is set.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);

    // 2. Font.
    const QFont::Weight weight = fontWeight(configuration.weight);
    if (configuration.fontFamily && QFontDatabase::hasFamily(*configuration.fontFamily)) {
        m_font = QFont(*configuration.fontFamily);
        m_font.setWeight(weight);
    } else {
        m_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        m_font.setWeight(weight);
    }
    m_font = NimboArtworkPainter::sized(m_font, configuration.size);
    // Without an italic face the font is slanted.
    if (configuration.italic)
        m_font.setItalic(true);

    // 3. Characters: the first 512 user-perceived characters.
    const QString text = configuration.text();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // Entry i is the code unit offset at which character i starts, and one final entry marks the
    // end, so there is always one more boundary than characters. The leading 0 keeps last() valid
    // for an empty text.
    m_characterBoundaries.append(0);
    qsizetype start = 0;
    while (m_characters.size() < maxCharacters) {
        const qsizetype next = graphemes.toNextBoundary();
        // The finder reports -1 past the end; a boundary that does not advance also ends the loop.
        if (next < 0 || next <= start)
            break;
        m_characters.append(text.mid(start, next - start));
        m_characterBoundaries.append(int(next));
        start = next;
    }
    // Cut at a character boundary, so the limit never splits a character of several code units.
    // Layout, caret and decorations all use offsets into this string, not into the whole text.
    m_joined = text.left(m_characterBoundaries.last());

    // 4. Accessibility: the whole text.
    setAccessibleName(text);

    // 5.
    connect(&NimboAccessibilityDisplayOptions::shared(), &NimboAccessibilityDisplayOptions::changed, this,
            &NimboTextView::updateAnimation);
    // One timer serves both effects: the fade lets it repeat, and the typewriter starts it anew as
    // a single shot for each change.
    connect(m_timer.get(), &ClockTimer::timeout, this, [this] {
        if (m_configuration.effect == NimboTextEffect::fadeIn)
            fadeFrame();
        else
            typewriterFired();
    });
}

NimboTextView::~NimboTextView()
{
    m_timer->stop();
}

bool NimboTextView::isBlank(const NimboTextConfiguration &configuration)
{
    // Whitespace alone counts as blank, and then painting, the effects and the editing area are
    // all skipped.
    return configuration.text().trimmed().isEmpty();
}

// MARK: Layout

void NimboTextView::prepareLayout()
{
    const QRectF bounds(rect());
    const int dpi = NimboArtworkPainter::fontDpi(this);
    const double pixelRatio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    // The key of the cached layout. Anything else that changes the layout has to clear
    // m_layoutBounds, as setScreenScale() does.
    if (m_layoutBounds == bounds && m_fontDpi == dpi && m_pixelRatio == pixelRatio)
        return;
    // 1. The font's point size follows the resolution of the view's screen.
    m_layoutBounds = bounds;
    if (m_fontDpi != dpi || m_pixelRatio != pixelRatio) {
        m_fontDpi = dpi;
        m_pixelRatio = pixelRatio;
        m_font = NimboArtworkPainter::sized(m_font, textSize(), this);
    }
    // Dropped before the check for room below, so a view that has become too small reports no
    // layout instead of a stale one.
    m_horizontalLayout.reset();
    m_verticalLayout.reset();
    m_placement.reset();

    // 2. Margin.
    const double m = std::min(0.055 * std::min(bounds.width(), bounds.height()), pixels(54) * m_screenScale);
    QRectF area = bounds.adjusted(m, m, -m, -m);

    // 3. Bottom reserve.
    const NimboTextPosition position = m_configuration.position;
    const bool besideClock = position == NimboTextPosition::automatic && m_alongsideAutomaticClock;
    if (position == NimboTextPosition::bottom || position == NimboTextPosition::custom || besideClock) {
        double reserve = std::min(0.18 * bounds.height(), pixels(68) * m_screenScale);
        if (position != NimboTextPosition::custom)
            reserve = std::max(reserve, m_bottomRestoreClearance);
        // The reserve counts from the view's bottom edge and the margin is already off, so only
        // the excess is removed: a reserve of 68 with a margin of 50 takes 18 more.
        if (reserve >= m)
            area.setHeight(area.height() - (reserve - m));
    }

    // 4. Below the automatic clock.
    if (besideClock) {
        // The text starts a little under the view's middle, or at the area's top if that is lower.
        // The height may come out as 0, which the check for room below catches.
        const double top = std::max(area.top(), bounds.center().y() + 12 * m_screenScale);
        const double height = std::max(area.bottom() - top, 0.0);
        area = QRectF(area.left(), top, area.width(), height);
    }
    m_textArea = area;

    // 5.
    if (!(area.width() > 0) || !(area.height() > 0))
        return;

    // 6.
    if (m_configuration.orientation == NimboTextOrientation::vertical)
        layOutVertically(area);
    else
        layOutHorizontally(area);

    // 7. Placement for the custom position.
    if (position != NimboTextPosition::custom)
        return;
    QRectF block;
    if (m_horizontalLayout)
        block = m_horizontalLayout->block;
    else if (m_verticalLayout)
        block = m_verticalLayout->block;
    if (block.isEmpty())
        return;
    // Horizontal text is laid out in a container one unit in from each side of the area, so its
    // limits must be one unit in as well.
    const double e = m_horizontalLayout ? 1 : 0;
    Placement placement;
    placement.block = block;
    // The limits are for the block's centre, hence the half sizes. std::max() lets the range
    // shrink to a single point when the block is larger than the area; the std::clamp() for the
    // midpoint requires lower <= upper.
    placement.horizontalLower = area.left() + e + block.width() / 2;
    placement.horizontalUpper = std::max(placement.horizontalLower, area.right() - e - block.width() / 2);
    placement.verticalLower = area.top() + block.height() / 2;
    placement.verticalUpper = std::max(placement.verticalLower, area.bottom() - block.height() / 2);
    placement.midpointY = std::clamp(bounds.center().y(), placement.verticalLower, placement.verticalUpper);
    m_placement = placement;
}

// Returns the top edge for a block of height h. A block taller than the area starts at the area's
// top and runs over the bottom, so its beginning stays in view.
double NimboTextView::anchoredY(const QRectF &area, double h, bool horizontal) const
{
    switch (m_configuration.position) {
    case NimboTextPosition::automatic:
        // A third of the free height, nearly, goes above the text: an area of 500 with a block of
        // 100 leaves 400, of which 128 lie above.
        if (horizontal && m_alongsideAutomaticClock)
            return area.top() + std::max(area.height() - h, 0.0) * 0.32;
        [[fallthrough]];
    case NimboTextPosition::center:
        return std::max(area.top(), area.center().y() - h / 2);
    case NimboTextPosition::top:
    case NimboTextPosition::topLeft:
    case NimboTextPosition::topRight:
        return area.top();
    case NimboTextPosition::bottom:
    case NimboTextPosition::bottomLeft:
    case NimboTextPosition::bottomRight:
        return std::max(area.top(), area.bottom() - h);
    case NimboTextPosition::custom: {
        // The same two-part scale as Placement::center(), worked out for the top edge instead of
        // the centre. The two must agree, as editingTranslation() shifts the block by a difference
        // of such centres.
        const double lowest = area.top();
        const double highest = std::max(area.top(), area.bottom() - h);
        const double middle = std::min(std::max(area.top(), QRectF(rect()).center().y() - h / 2), highest);
        const double cy = m_configuration.customPosition.y();
        return cy <= 0.5 ? lowest + (middle - lowest) * 2 * cy : middle + (highest - middle) * (2 * cy - 1);
    }
    }
    return area.top();
}

namespace {

struct LineRun
{
    // Counts and lists cover just the lines that were kept: `ends` holds the offset after each
    // line, and `allFit` says whether the kept lines reach the end of the text.
    int lineCount = 0;
    int laidOutLength = 0;
    bool allFit = false;
    QList<double> widths;
    QList<int> ends;
    QRectF used;
};

// Lays the text out in a container of the given size: lines that do not fit
// its height are left out, as a text container would, except the first, so
// that a small view (the style editor's live preview) shows the text its
// cover shows, as the vertical layout keeps at least one row.
LineRun runLines(QTextLayout &layout, double width, double height, double lineSpacing)
{
    LineRun run;
    const int length = int(layout.text().size());
    layout.clearLayout();
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        // The line that does not fit has already been created and stays in the QTextLayout. The
        // layout can therefore hold one line more than lineCount, and drawing must stop at
        // lineCount and laidOutLength. The small tolerance absorbs rounding.
        if (run.lineCount > 0 && y + line.height() > height + 0.001)
            break;
        ++run.lineCount;
        run.widths.append(line.naturalTextWidth());
        run.ends.append(line.textStart() + line.textLength());
        run.used |= line.naturalTextRect();
        run.laidOutLength = line.textStart() + line.textLength();
        y += line.height() + lineSpacing;
    }
    layout.endLayout();
    run.allFit = run.laidOutLength >= length;
    return run;
}

} // namespace

void NimboTextView::layOutHorizontally(const QRectF &area)
{
    const NimboTextPosition position = m_configuration.position;
    const double pointSize = textSize();
    // 1. Balanced mode and measure.
    const bool balanced = position == NimboTextPosition::automatic && !m_configuration.fontFamily;
    // 68% of the area's width but at least 10 font sizes, then at most 24 font sizes and never
    // wider than the area. At size 40, a width of 1000 gives 680 and a width of 1800 gives 960.
    const double measure = balanced ? std::min({std::max(0.68 * area.width(), 10 * pointSize), area.width(), 24 * pointSize})
                                    : area.width();

    // 2. Paragraph: alignment by position, line spacing.
    QTextOption option;
    switch (position) {
    case NimboTextPosition::topLeft:
    case NimboTextPosition::bottomLeft: option.setAlignment(Qt::AlignLeft); break;
    case NimboTextPosition::topRight:
    case NimboTextPosition::bottomRight: option.setAlignment(Qt::AlignRight); break;
    default: option.setAlignment(Qt::AlignHCenter); break;
    }
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    // 3. Attributes.
    QFont font = m_font;
    font.setUnderline(m_configuration.underlined);
    font.setStrikeOut(m_configuration.struckThrough);
    if (m_configuration.letterSpacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, pixels(m_configuration.letterSpacing));

    // 4. One layout in a container of the measure's width.
    auto layout = std::make_shared<QTextLayout>(layoutText(m_joined), font, this);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const double lineSpacing = pixels(m_configuration.lineSpacing);
    double containerWidth = std::max(measure - 2, 1.0);
    // A preview keeps every line: its margins and the room it keeps for the
    // restore button are not to the cover's scale, and the cover shows them.
    const bool preview = m_screenScale < 1;
    // With infinite height runLines() never drops a line.
    const double fitHeight = preview ? std::numeric_limits<double>::infinity() : area.height();
    LineRun run = runLines(*layout, containerWidth, fitHeight, lineSpacing);

    // 5. Balance a short second line against the first.
    const bool hasBreak = std::any_of(m_joined.begin(), m_joined.end(), isLineBreak);
    // Balancing needs exactly two lines with the second under 70% of the first: 600 and 200
    // qualify, as 420 > 200. A text with its own line breaks keeps them as they are.
    if (balanced && !hasBreak && run.allFit && run.lineCount == 2 && 0.7 * run.widths[0] > run.widths[1]) {
        QSet<int> wordBoundaries;
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, m_joined);
        words.toStart();
        for (qsizetype at = 0; at >= 0; at = words.toNextBoundary())
            if (words.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem))
                wordBoundaries.insert(int(at));
        // Lower is better: the difference between the two widths, plus a penalty of two font sizes
        // when the first line ends inside a word.
        auto score = [&](const LineRun &r) {
            return std::abs(r.widths[0] - r.widths[1]) + (wordBoundaries.contains(r.ends[0]) ? 0 : 2 * pointSize);
        };
        const double startWidth = containerWidth;
        double bestScore = score(run), bestWidth = containerWidth;
        // A little over half the total width, since a break rarely falls exactly in the middle.
        // Widths of 600 and 200 give 456, and at size 40 the trials are 456, 416 and 496.
        const double target = std::ceil((run.widths[0] + run.widths[1]) * 0.57);
        for (double width : {target, target - pointSize, target + pointSize}) {
            if (!(width > 0) || !(width < startWidth))
                continue;
            const LineRun trial = runLines(*layout, width, fitHeight, lineSpacing);
            if (trial.allFit && trial.lineCount == 2) {
                const double s = score(trial);
                if (s < bestScore) {
                    bestScore = s;
                    bestWidth = width;
                }
            }
        }
        containerWidth = bestWidth;
        // The layout object still holds the lines of the last trial, so the chosen width has to be
        // laid out once more, even if it is the starting one.
        run = runLines(*layout, containerWidth, fitHeight, lineSpacing);
    }

    // 6., 7. Origin.
    const QRectF used = run.used;
    double originX;
    if (balanced) {
        // Centres the text actually laid out, not its container, which may be wider.
        originX = area.center().x() - used.center().x();
    } else {
        // Here the alignment inside the container places the lines, and the origin is only the
        // container's left edge. For a custom position the aligned offset is taken out again and
        // the free width shared by x: 300 free at 0.5 puts 150 on the left.
        originX = area.left() + 1;
        if (position == NimboTextPosition::custom)
            originX += std::max(containerWidth - used.width(), 0.0) * m_configuration.customPosition.x() - used.left();
    }
    double originY = anchoredY(area, used.height(), true);
    if (preview)
        originY = std::max(0.0, std::min(originY, QRectF(rect()).bottom() - used.height()));

    // 8.
    HorizontalLayout result;
    // Held by a shared pointer because QTextLayout cannot be copied, while horizontalLayout()
    // returns this struct by value.
    result.layout = layout;
    result.lineCount = run.lineCount;
    result.laidOutLength = run.laidOutLength;
    result.containerWidth = containerWidth;
    result.lineSpacing = lineSpacing;
    result.origin = QPointF(originX, originY);
    // In widget coordinates, unlike the line rectangles, which are relative to `origin`.
    result.block = QRectF(used.left() + originX, originY, used.width(), used.height());
    m_horizontalLayout = result;
}

void NimboTextView::layOutVertically(const QRectF &area)
{
    const QFontMetricsF metrics(m_font, this);
    const double letterSpacing = pixels(m_configuration.letterSpacing);
    const double lineSpacing = pixels(m_configuration.lineSpacing);
    // 1.
    const double L = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    // n rows need n * L plus n - 1 gaps, so one gap is added before dividing. A height of 300 with
    // L = 40 and a gap of 5 gives 305 / 45, so 6 rows. At least one row and one column remain,
    // however small the area.
    const int R = std::max(1, int((area.height() + letterSpacing) / (L + letterSpacing)));
    const int C = std::max(1, int((area.width() + lineSpacing) / (L + lineSpacing)));

    // 2. Walk the characters.
    struct Slot
    {
        int index, column, row;
        double width, height;
    };
    QList<Slot> placed;
    // One cell per character reached, and one more after the last if everything was placed, so
    // that the index equals the number of characters typed before the caret.
    QList<QPoint> carets;
    int c = 0, r = 0, rowsUsed = 1;
    double W = L;
    bool allPlaced = true;
    for (int i = 0; i < m_characters.size(); ++i) {
        const QString &character = m_characters[i];
        const bool lineBreak = startsWithLineBreak(character);
        // A break after a full column does not wrap first; otherwise it would move on twice and
        // leave an empty column.
        if (!lineBreak && r == R) {
            ++c;
            r = 0;
        }
        // Text beyond the last column is dropped, and it gets no caret cell either.
        if (c >= C) {
            allPlaced = false;
            break;
        }
        // r equals R when a break follows a full column; the caret then stays on the last row.
        carets.append(QPoint(c, std::min(r, R - 1)));
        if (lineBreak) {
            ++c;
            r = 0;
            continue;
        }
        const double width = std::ceil(metrics.horizontalAdvance(character));
        placed.append({i, c, r, metrics.horizontalAdvance(character), metrics.height()});
        W = std::max(W, width);
        ++r;
        rowsUsed = std::max(rowsUsed, r);
    }
    // The caret after the last character takes a row of its own unless the column is full.
    // Counting it in rowsUsed makes the block tall enough for it.
    if (allPlaced && c < C) {
        carets.append(QPoint(c, std::min(r, R - 1)));
        rowsUsed = std::max(rowsUsed, std::min(r + 1, R));
    }

    // 3. Columns.
    const double extra = m_configuration.underlined ? std::max(0.1 * textSize(), pixels(3)) : 0;
    const double P = W + extra + lineSpacing;
    // C assumed columns no wider than L. Now that the widest character and the underline are
    // known, fewer may fit, and columns from V on are not shown.
    const int fitting = int((area.width() + lineSpacing) / P);
    const int V = fitting > 0 ? std::min(C, fitting) : 1;
    const int U = std::min(c + 1, V);

    // 4. Block.
    const double blockWidth = U * P - lineSpacing;
    const double blockHeight = rowsUsed * (L + letterSpacing) - letterSpacing;
    double minX;
    switch (m_configuration.position) {
    case NimboTextPosition::topLeft:
    case NimboTextPosition::bottomLeft: minX = area.left(); break;
    case NimboTextPosition::topRight:
    case NimboTextPosition::bottomRight: minX = area.right() - blockWidth; break;
    case NimboTextPosition::custom:
        minX = area.left() + std::max(area.width() - blockWidth, 0.0) * m_configuration.customPosition.x();
        break;
    default: minX = area.center().x() - blockWidth / 2; break;
    }
    const double top = anchoredY(area, blockHeight, false);

    // 5. Glyphs of the visible columns, column 0 rightmost.
    VerticalLayout result;
    for (const Slot &slot : std::as_const(placed)) {
        // Slots are in column order, so nothing visible can follow the first one past V.
        if (slot.column >= V)
            break;
        // Columns run from right to left: with U = 3 and P = 50, column 0 starts 100 to the right
        // of minX and column 2 at minX itself.
        const double x = minX + (U - 1 - slot.column) * P;
        const double y = top + slot.row * (L + letterSpacing);
        VerticalGlyph glyph;
        glyph.characterIndex = slot.index;
        glyph.text = m_characters[slot.index];
        glyph.cell = QRectF(x, y, W, L);
        // Centres the character in its cell by its real advance, not the rounded one. This is the
        // top of the text; drawVertical() adds the ascent.
        glyph.origin = QPointF(x + (W - slot.width) / 2, y + (L - slot.height) / 2);
        result.glyphs.append(glyph);
    }
    // 6. Insertion points.
    for (const QPoint &cell : std::as_const(carets)) {
        if (cell.x() >= V)
            break;
        // Near the right edge of the cell and halfway down it, the point drawCaret() expects.
        result.insertionPoints.append(QPointF(minX + (U - 1 - cell.x()) * P + 0.9 * W, top + cell.y() * (L + letterSpacing) + L / 2));
    }
    // 7.
    result.block = QRectF(minX, top, blockWidth, blockHeight);
    m_verticalLayout = result;
}

std::optional<NimboTextView::HorizontalLayout> NimboTextView::horizontalLayout()
{
    prepareLayout();
    return m_horizontalLayout;
}

std::optional<NimboTextView::VerticalLayout> NimboTextView::verticalLayout()
{
    prepareLayout();
    return m_verticalLayout;
}

std::optional<NimboTextView::Placement> NimboTextView::placement()
{
    prepareLayout();
    return m_placement;
}

QRectF NimboTextView::textArea()
{
    prepareLayout();
    return m_textArea;
}

// MARK: Drawing

void NimboTextView::paintEvent(QPaintEvent *)
{
    // 1.
    if (!m_configuration.enabled || !(m_configuration.opacity > 0) || isBlank(m_configuration))
        return;
    // 2.
    prepareLayout();
    // 3.
    const EffectState effect = effectState();
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    // 4.
    painter.save();
    painter.setClipRect(rect());
    // A moved text is shifted as a whole, so dragging needs no new layout.
    painter.translate(editingTranslation());
    const double alpha = m_configuration.opacity * effect.alpha;

    // 5. Shadow.
    NimboArtworkPainter::Shadow shadow;
    if (m_configuration.shadowEnabled) {
        const double size = m_configuration.size;
        const double theta = m_configuration.shadowAngle * std::numbers::pi / 180;
        double d = 0.035 * size;
        // The distance is kept between 1 and 7 before conversion: size 20 gives 0.7 and so 1, size
        // 60 gives 2.1, and size 300 gives 10.5 and so 7. NaN counts as 1.
        d = pixels(std::isnan(d) || d < 1 ? 1 : std::min(d, 7.0));
        shadow = {m_configuration.shadowColor.toQColor(), QPointF(d * std::cos(theta), d * std::sin(theta)),
                  pixels(std::max(0.065 * size, 2.0))};
    }

    // 6. One layer, so the text casts a single shadow.
    QRectF block = m_horizontalLayout ? m_horizontalLayout->block : m_verticalLayout ? m_verticalLayout->block : QRectF();
    const double pad = textSize();
    // Glyph overhang, the caret and the shadow can reach past the block, so the layer is one font
    // size larger on each side.
    block.adjust(-pad, -pad, pad, pad);
    NimboArtworkPainter::inLayer(painter, block, alpha, [&](QPainter &layer) {
        auto draw = [&](QPainter &p) {
            if (m_configuration.orientation == NimboTextOrientation::vertical)
                drawVertical(p, effect.count, effect.showsCaret);
            else
                drawHorizontal(p, effect.count, effect.showsCaret);
        };
        if (m_configuration.shadowEnabled)
            NimboArtworkPainter::withShadow(layer, block, shadow, draw);
        else
            draw(layer);
    });
    painter.restore();

    // 7. Guides while editing.
    const QRectF area = textEditingArea();
    if (!area.isEmpty())
        NimboPlacementDrag::drawGuides(painter, QRectF(rect()), area, m_placementDrag ? &*m_placementDrag : nullptr);
}

void NimboTextView::drawCaret(QPainter &painter, QPointF p, double h)
{
    // `p` is the middle of the caret's height. A line height of 50 gives a bar 36 high, from 18
    // above `p` to 18 below, starting one unit to the right so that it clears the letter before
    // it.
    painter.fillRect(QRectF(p.x() + 1, p.y() - 0.36 * h, std::max(0.043 * textSize(), pixels(1)), 0.72 * h),
                     m_configuration.color.toQColor());
}

void NimboTextView::drawHorizontal(QPainter &painter, int count, bool showsCaret)
{
    if (!m_horizontalLayout)
        return;
    const HorizontalLayout &h = *m_horizontalLayout;
    const QTextLayout &layout = *h.layout;
    // 1. The glyphs of the first `count` characters.
    const int b = m_characterBoundaries[std::clamp(count, 0, int(m_characters.size()))];
    // Text past laidOutLength may still have glyphs in the layout's surplus line; the limit keeps
    // them from being drawn.
    const int drawn = std::min(b, h.laidOutLength);
    if (drawn > 0) {
        const QColor color = m_configuration.color.toQColor();
        painter.setPen(color);
        for (QGlyphRun run : layout.glyphRuns(0, drawn)) {
            // The decorations are drawn as rectangles below; left on, they would appear twice and
            // at their full length.
            run.setUnderline(false);
            run.setStrikeOut(false);
            painter.drawGlyphRun(h.origin, run);
        }
        // Decorations under the drawn part of each line, so typed text
        // never shows a line ahead of its letters.
        if (m_configuration.underlined || m_configuration.struckThrough) {
            const QFontMetricsF metrics(layout.font(), this);
            const double thickness = std::max(metrics.lineWidth(), 1.0);
            for (int i = 0; i < h.lineCount; ++i) {
                const QTextLine line = layout.lineAt(i);
                if (line.textStart() >= drawn)
                    break;
                const double x0 = line.naturalTextRect().left();
                // Ends at the last drawn character, but no further than the visible text, so
                // trailing spaces at a wrap are not underlined.
                const double x1 = std::min(line.naturalTextRect().right(), line.cursorToX(std::min(drawn, line.textStart() + line.textLength())));
                if (x1 <= x0)
                    continue;
                const double baseline = h.origin.y() + line.y() + line.ascent();
                if (m_configuration.underlined)
                    painter.fillRect(QRectF(h.origin.x() + x0, baseline + metrics.underlinePos() - thickness / 2, x1 - x0, thickness), color);
                if (m_configuration.struckThrough)
                    painter.fillRect(QRectF(h.origin.x() + x0, baseline - metrics.strikeOutPos() - thickness / 2, x1 - x0, thickness), color);
            }
        }
    }
    // 2. Caret.
    if (!showsCaret || h.lineCount == 0 || h.laidOutLength == 0)
        return;
    // The caret has three cases: before a remaining character, on the empty line after a final
    // break, or after the last letter. The check above has ruled out an empty text, so back() is
    // valid.
    const int length = int(m_joined.size());
    if (b < length) {
        if (b >= h.laidOutLength)
            return;
        // The position may fall in the line that did not fit, hence the check against lineCount.
        const QTextLine line = layout.lineForTextPosition(b);
        if (!line.isValid() || line.lineNumber() >= h.lineCount)
            return;
        const QRectF fragment = line.rect();
        drawCaret(painter, h.origin + QPointF(line.cursorToX(b), fragment.center().y()), fragment.height());
    } else if (isLineBreak(m_joined.back())) {
        // No line exists yet for the place after a final break, so its position is derived from
        // the last line's height and spacing. The caret is left out if that line would not fit the
        // text area.
        const QTextLine last = layout.lineAt(h.lineCount - 1);
        const double y = last.rect().bottom() + h.lineSpacing;
        if (y + last.height() > m_textArea.height() + 0.001)
            return;
        // An empty line has no text to measure, so the alignment decides: the container's left
        // edge, middle or right edge.
        double x = 0;
        if (layout.textOption().alignment() & Qt::AlignHCenter)
            x = h.containerWidth / 2;
        else if (layout.textOption().alignment() & Qt::AlignRight)
            x = h.containerWidth;
        drawCaret(painter, h.origin + QPointF(x, y + last.height() / 2), last.height());
    } else if (h.laidOutLength >= length) {
        const QTextLine last = layout.lineAt(h.lineCount - 1);
        drawCaret(painter, h.origin + QPointF(last.naturalTextRect().right(), last.rect().center().y()), last.height());
    }
}

void NimboTextView::drawVertical(QPainter &painter, int count, bool showsCaret)
{
    if (!m_verticalLayout)
        return;
    const VerticalLayout &v = *m_verticalLayout;
    const QFontMetricsF metrics(m_font, this);
    const QColor color = m_configuration.color.toQColor();
    // 1.
    QList<const VerticalGlyph *> drawn;
    for (const VerticalGlyph &glyph : v.glyphs) {
        // Glyphs are in character order, so the first one not yet typed ends the loop. `count`
        // refers to characters including line breaks, which have no glyph, so it cannot serve as
        // an index into the glyphs.
        if (glyph.characterIndex >= count)
            break;
        drawn.append(&glyph);
    }
    painter.setFont(m_font);
    painter.setPen(color);
    for (const VerticalGlyph *glyph : std::as_const(drawn))
        painter.drawText(glyph->origin + QPointF(0, metrics.ascent()), glyph->text);
    // 2. Decorations run down the column.
    if (m_configuration.underlined || m_configuration.struckThrough) {
        // The underline starts one thickness beside the cell and is one thick: 0.07 of the size,
        // within the 0.1 that layOutVertically() sets aside.
        const double t = std::max(0.035 * textSize(), pixels(1));
        for (qsizetype i = 0; i < drawn.size(); ++i) {
            const QRectF cell = drawn[i]->cell;
            const bool nextInColumn = i + 1 < drawn.size() && drawn[i + 1]->cell.left() == cell.left();
            // Reaching to the top of the next cell bridges the letter spacing, and the last
            // character of a column ends at its own cell. Cells of one column share the same
            // computed left edge, so the exact comparison above holds.
            const double length = (nextInColumn ? drawn[i + 1]->cell.top() : cell.bottom()) - cell.top();
            if (m_configuration.underlined)
                painter.fillRect(QRectF(cell.right() + t, cell.top(), t, length), color);
            if (m_configuration.struckThrough)
                painter.fillRect(QRectF(cell.center().x() - t / 2, cell.top(), t, length), color);
        }
    }
    // 3.
    if (showsCaret && count >= 0 && count < v.insertionPoints.size())
        drawCaret(painter, v.insertionPoints[count], textSize());
}

void NimboTextView::setScreenScale(double scale)
{
    // Written as a negation so that NaN is rejected along with zero and negative values.
    if (!(scale > 0) || scale == m_screenScale)
        return;
    m_screenScale = scale;
    // Invalidates the cache key, so the next prepareLayout() lays out again at the new scale.
    m_layoutBounds = QRectF();
    update();
}

QRectF NimboTextView::visibleArtworkFrame()
{
    if (!m_configuration.enabled || !(m_configuration.opacity > 0) || isBlank(m_configuration))
        return {};
    prepareLayout();
    QRectF block = m_horizontalLayout ? m_horizontalLayout->block : m_verticalLayout ? m_verticalLayout->block : QRectF();
    if (block.isEmpty())
        return {};
    return block.translated(editingTranslation()) & QRectF(rect());
}

// MARK: Effects

bool NimboTextView::canRunEffect() const
{
    return m_renderingEnabled && m_configuration.enabled && m_configuration.opacity > 0 && !isBlank(m_configuration) && isVisible()
           && m_configuration.effect != NimboTextEffect::fixed && !NimboAccessibilityDisplayOptions::shared().shouldReduceMotion();
}

void NimboTextView::setRenderingEnabled(bool enabled)
{
    m_renderingEnabled = enabled;
    updateAnimation();
}

bool NimboTextView::hasTimer() const
{
    return m_timer->isActive();
}

// Can be called at any time: a running effect keeps its start time, and a finished one is not
// started again while the conditions still hold. To replay it, a condition in canRunEffect() has
// to fail once, as hiding the view makes it do.
void NimboTextView::updateAnimation()
{
    // 1.
    if (canRunEffect()) {
        // 2. A running effect continues.
        if (m_animationStart)
            return;
        m_animationStart = m_clock.uptime();
        update();
        if (m_configuration.effect == NimboTextEffect::typewriter) {
            scheduleTypewriterFrame(0);
        } else {
            m_timer->setSingleShot(false);
            // Integer division gives 41 ms, about 24 frames a second.
            m_timer->start(1000 / 24);
        }
        return;
    }
    // 3. Complete and without effect.
    m_timer->stop();
    // Without a start time effectState() reports the whole text at full strength, which is also
    // what is shown with reduced motion.
    m_animationStart.reset();
    update();
}

// Effect frames change only the text: redraw its block with room for the
// shadow and the caret, not the whole cover beneath.
void NimboTextView::redrawText()
{
    const QRectF frame = visibleArtworkFrame();
    if (frame.isEmpty()) {
        update();
        return;
    }
    const double pad = textSize() + 16;
    update((frame.adjusted(-pad, -pad, pad, pad) & QRectF(rect())).toAlignedRect());
}

void NimboTextView::fadeFrame()
{
    if (!m_animationStart) {
        m_timer->stop();
        return;
    }
    // Redrawn before the timer stops, so the last frame, at or past the full duration, is painted
    // fully opaque. m_animationStart stays set, which keeps updateAnimation() from fading in
    // again.
    redrawText();
    if (m_clock.uptime() - *m_animationStart >= fadeDuration)
        m_timer->stop();
}

// Gives the characters shown after `t` seconds, the caret's blink phase and the delay until either
// changes. Ten characters at 5 a second take T = 2; at t = 0.7 that is 3 characters with the caret
// off, and the next change comes at 0.8, when the fourth appears, so the delay is 0.1.
NimboTextView::TypewriterState NimboTextView::typewriterState(double t) const
{
    const int n = int(m_characters.size());
    const double cps = charactersPerSecond(m_configuration.typewriterSpeed);
    // 1.
    double T = n / cps;
    // 2., 3.
    if (m_configuration.typewriterLoops) {
        const double I = m_configuration.typewriterLoopInterval;
        t = std::fmod(t, I);
        // Typing is sped up if needed so that the full text stands for at least 35% of each loop:
        // an interval of 10 with 20 seconds of typing gives T = 6.5.
        T = std::min(T, 0.65 * I);
        if (t >= T)
            return {n, false, I - t};
    } else if (t >= T) {
        // No delay means nothing more will change, and scheduleTypewriterFrame() then leaves the
        // timer alone.
        return {n, false, std::nullopt};
    }
    // 4.
    const int count = std::min(n - 1, int(t / T * n));
    // Half-second steps; the caret shows in the even ones.
    const int k = int(2 * t);
    const double next = std::min((k + 1) * 0.5, T * (count + 1) / n);
    return {count, k % 2 == 0, next - t};
}

void NimboTextView::scheduleTypewriterFrame(double t)
{
    const TypewriterState state = typewriterState(t);
    if (!state.nextFrameDelay)
        return;
    m_timer->setSingleShot(true);
    // Rounded up to whole milliseconds so that the timer does not fire well ahead of the change,
    // with a minimum of one against a zero delay. The tiny subtraction keeps a rounding error such
    // as 500.0000001 from becoming 501.
    m_timer->start(qint64(std::ceil(std::max(*state.nextFrameDelay, 0.001) * 1000 - 1e-6)));
}

void NimboTextView::typewriterFired()
{
    if (!m_animationStart)
        return;
    redrawText();
    // Measured from the start, not from the previous frame, so delays of the timer do not add up.
    scheduleTypewriterFrame(m_clock.uptime() - *m_animationStart);
}

NimboTextView::EffectState NimboTextView::effectState() const
{
    const int n = int(m_characters.size());
    if (!m_animationStart)
        return {n, false, 1};
    const double e = std::max(m_clock.uptime() - *m_animationStart, 0.0);
    switch (m_configuration.effect) {
    case NimboTextEffect::typewriter: {
        const TypewriterState state = typewriterState(e);
        return {state.count, state.showsCaret, 1};
    }
    case NimboTextEffect::fadeIn: {
        const double p = std::min(e / fadeDuration, 1.0);
        // Eases in and out: a quarter of the way through, alpha is about 0.16, and halfway it is
        // 0.5.
        return {n, false, p * p * (3 - 2 * p)};
    }
    case NimboTextEffect::fixed: break;
    }
    return {n, false, 1};
}

void NimboTextView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void NimboTextView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void NimboTextView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange && !m_preservesAnimationDuringMove)
        updateAnimation();
}

// MARK: Editing

QPointF NimboTextView::currentPosition() const
{
    return m_editedPosition.value_or(m_configuration.customPosition);
}

QPointF NimboTextView::editingTranslation()
{
    prepareLayout();
    if (!m_placement || !m_editedPosition)
        return {};
    // The layout was made for the configured position, so only the difference to the edited one is
    // needed.
    return m_placement->center(*m_editedPosition) - m_placement->center(m_configuration.customPosition);
}

QRectF NimboTextView::textEditingArea()
{
    // 1.
    if (!m_onPositionCommit)
        return {};
    // 2.
    QRectF block;
    if (m_configuration.enabled && m_configuration.opacity > 0 && !isBlank(m_configuration)) {
        prepareLayout();
        block = m_horizontalLayout ? m_horizontalLayout->block : m_verticalLayout ? m_verticalLayout->block : QRectF();
        block = block.translated(editingTranslation()) & QRectF(rect());
    }
    // 3. At least 28 x 28 and clear of the text by 9 and 7.
    if (!m_placement || block.isEmpty())
        return {};
    // A block 4 wide and 20 high grows by 12 on each side and by 7 above and below, to 28 by 34.
    const double dx = std::max((28 - block.width()) / 2, 9.0);
    const double dy = std::max((28 - block.height()) / 2, 7.0);
    return block.adjusted(-dx, -dy, dx, dy);
}

bool NimboTextView::hitTest(QPointF point)
{
    const QRectF area = textEditingArea();
    return !area.isEmpty() && area.contains(point);
}

void NimboTextView::setOnPositionCommit(std::function<void(QPointF)> commit)
{
    // An empty function ends editing. The edited position is kept, so the text stays where it was
    // moved.
    m_onPositionCommit = std::move(commit);
    updateEditingInput();
    update();
}

void NimboTextView::updateEditingInput()
{
    const bool editing = bool(m_onPositionCommit);
    setAttribute(Qt::WA_TransparentForMouseEvents, !editing);
    // Tracking delivers moves without a pressed button, which the open-hand cursor over the text
    // depends on.
    setMouseTracking(editing);
    setFocusPolicy(editing ? Qt::StrongFocus : Qt::NoFocus);
    // Said as the editor takes the keyboard: which keys move it, and how to leave.
    setAccessibleDescription(editing ? L("方向键移动位置，Tab 键前往按钮，Return 键完成，Esc 键退出。") : QString());
}

void NimboTextView::mousePressEvent(QMouseEvent *event)
{
    prepareLayout();
    if (!m_onPositionCommit || !m_placement || !hitTest(event->position())) {
        event->ignore();
        return;
    }
    // Starts from the text's present centre, including earlier moves, not from the pointer.
    m_placementDrag = NimboPlacementDrag(event->position(), m_placement->center(currentPosition()));
    setFocus(Qt::MouseFocusReason);
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void NimboTextView::dragTo(QPointF point)
{
    if (!m_placementDrag || !m_placement)
        return;
    const Placement &p = *m_placement;
    const QRectF bounds(rect());
    // The view's middle is offered as a guide only where the block's centre can reach it;
    // elsewhere the limits would pull the text off the guide again.
    QList<double> guidesX, guidesY;
    if (p.horizontalLower <= bounds.center().x() && bounds.center().x() <= p.horizontalUpper)
        guidesX.append(bounds.center().x());
    if (p.verticalLower <= bounds.center().y() && bounds.center().y() <= p.verticalUpper)
        guidesY.append(bounds.center().y());
    // Works on a copy so that a click without movement changes nothing: no edited position is set,
    // and the release commits nothing.
    NimboPlacementDrag copy = *m_placementDrag;
    const QPointF center = copy.position(point, guidesX, guidesY);
    if (!copy.moved)
        return;
    m_placementDrag = copy;
    m_editedPosition = p.normalizedPosition(center, currentPosition());
    update();
}

void NimboTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_placementDrag) {
        dragTo(event->position());
        event->accept();
        return;
    }
    if (m_onPositionCommit) {
        if (hitTest(event->position()))
            setCursor(Qt::OpenHandCursor);
        else
            unsetCursor();
    }
    event->ignore();
}

void NimboTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_placementDrag) {
        event->ignore();
        return;
    }
    // The release point counts as the last move. Only now is the position committed; the moves
    // before it merely redraw.
    dragTo(event->position());
    if (m_placementDrag->moved && m_editedPosition && m_onPositionCommit)
        m_onPositionCommit(*m_editedPosition);
    m_placementDrag.reset();
    update();
    setCursor(Qt::OpenHandCursor);
    event->accept();
}

void NimboTextView::keyPressEvent(QKeyEvent *event)
{
    prepareLayout();
    const Qt::KeyboardModifiers blocking = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const double size = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    QPointF step;
    switch (event->key()) {
    case Qt::Key_Left: step = {-size, 0}; break;
    case Qt::Key_Right: step = {size, 0}; break;
    case Qt::Key_Down: step = {0, size}; break;
    case Qt::Key_Up: step = {0, -size}; break;
    default: break;
    }
    // A null step means that no arrow key was pressed. Such keys, and arrows with Control, Alt or
    // Meta, go to the base class.
    if (!m_onPositionCommit || !m_placement || step.isNull() || (event->modifiers() & blocking)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The step is taken in widget units on the centre and converted back, which clamps it to the
    // limits. Guides play no part here, and each press commits at once.
    const QPointF moved = m_placement->center(currentPosition()) + step;
    m_editedPosition = m_placement->normalizedPosition(moved, currentPosition());
    update();
    m_onPositionCommit(*m_editedPosition);
    event->accept();
}
