/*
 * Turns release notes into blocks: the text is cut to the character limit, split into lines,
 * trimmed and sorted by prefix into headings, bullets and paragraphs. Inline markup is read by
 * QTextDocument and written out again with a small set of tags, so HTML in the notes never reaches
 * a label as markup. setNotes replaces the blocks and then announces the change, while parse can
 * be used alone.
 */
#include "main/updates/NimboUpdateOfferModel.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

namespace {

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x85: case 0x2028: case 0x2029: return true;
    default: return false;
    }
}

// Spaces of every kind and the tab, but no line breaks (already split).
QString trimmedLine(const QString &line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && line.at(begin).isSpace())
        ++begin;
    while (end > begin && line.at(end - 1).isSpace())
        --end;
    return line.mid(begin, end - begin);
}

// The loop runs one step past the end so that a last line without a break is kept too. Empty
// pieces are dropped, so "a\r\nb" gives "a" and "b" with nothing between CR and LF.
QStringList lines(const QString &text)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text.at(i))) {
            if (i > start)
                out << text.mid(start, i - start);
            start = i + 1;
        }
    }
    return out;
}

// The Markdown reader knows block syntax; notes use inline syntax only, so
// whatever would open a list, quote, rule, fence or heading is escaped.
QString escapeBlockSyntax(const QString &line)
{
    static const QRegularExpression block(QStringLiteral(
        R"(^(?:(#{1,6})(?:\s|$)|([-+*])(?:\s|$)|(\d{1,9})([.)])(?:\s|$)|(>)|(```|~~~)|([-*_])(?:\s*\7){2,}\s*$|(=+|-+)\s*$))"));
    const QRegularExpressionMatch match = block.match(line);
    if (!match.hasMatch())
        return line;
    // Numbered items need the backslash before the delimiter, because Markdown does not treat one
    // before a digit as an escape: "1. Fixed" becomes "1\. Fixed". The other forms take it in
    // front, as in "\> text".
    if (match.capturedStart(4) >= 0)
        return line.left(match.capturedStart(4)) + QLatin1Char('\\') + line.mid(match.capturedStart(4));
    return QLatin1Char('\\') + line;
}

// Escapes the text first and adds tags afterwards, so the only markup is what is added here: a
// bold "a<b" gives "<b>a&lt;b</b>". The link goes outermost and its address is escaped as well.
QString richFragment(const QTextFragment &fragment)
{
    const QTextCharFormat format = fragment.charFormat();
    QString html = fragment.text().toHtmlEscaped();
    if (format.fontFixedPitch() || format.fontFamilies().toStringList().contains(QStringLiteral("monospace")))
        html = QStringLiteral("<code>") + html + QStringLiteral("</code>");
    if (format.fontWeight() >= QFont::Bold)
        html = QStringLiteral("<b>") + html + QStringLiteral("</b>");
    if (format.fontItalic())
        html = QStringLiteral("<i>") + html + QStringLiteral("</i>");
    if (format.fontStrikeOut())
        html = QStringLiteral("<s>") + html + QStringLiteral("</s>");
    if (format.isAnchor() && !format.anchorHref().isEmpty())
        html = QStringLiteral("<a href=\"%1\">%2</a>").arg(format.anchorHref().toHtmlEscaped(), html);
    return html;
}

} // namespace

QString NimboUpdateOfferModel::inlineMarkdown(const QString &line, QString *plain)
{
    // Leading blanks stay as written (they would open a code block).
    QString source = line;
    for (qsizetype i = 0; i < source.size() && (source.at(i) == QLatin1Char(' ') || source.at(i) == QLatin1Char('\t')); ++i)
        source[i] = QChar(0x00a0);
    QTextDocument document;
    document.setMarkdown(escapeBlockSyntax(source), QTextDocument::MarkdownFeatures(
                                                      QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    QString html;
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Should the reader still produce several blocks, they are joined with a space so that the
        // result stays one line.
        if (block != document.begin()) {
            html += QLatin1Char(' ');
            text += QLatin1Char(' ');
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Images are left out of both the rich and the plain result.
            if (!fragment.isValid() || fragment.charFormat().isImageFormat())
                continue;
            html += richFragment(fragment);
            text += fragment.text();
        }
    }
    if (plain)
        *plain = text;
    return html;
}

QList<NimboUpdateOfferModel::Block> NimboUpdateOfferModel::parse(const std::optional<QString> &text, bool markdown)
{
    // 1.
    if (!text)
        return {};
    // 2.
    const QString limited = text->left(kMaximumCharacters);
    QList<Block> blocks;
    // 3, 4.
    for (const QString &raw : lines(limited)) {
        const QString line = trimmedLine(raw);
        // A line of blanks passes lines() and becomes empty only by trimming.
        if (line.isEmpty())
            continue;
        Block block;
        // 5.
        if (!markdown) {
            block.text = line;
            block.content = line.toHtmlEscaped();
            // Without Markdown each line stays a paragraph, so a leading "- " is shown as written.
            blocks << block;
            continue;
        }
        // 6.
        QString body = line;
        qsizetype hashes = 0;
        while (hashes < line.size() && line.at(hashes) == QLatin1Char('#'))
            ++hashes;
        // "## Fixes" counts two hashes and leaves "Fixes" from position 3. "#Fixes" and a lone
        // "##" fail the test and remain paragraphs with their hashes.
        if (hashes >= 1 && hashes <= 6 && hashes < line.size() && line.at(hashes) == QLatin1Char(' ')) {
            block.kind = Block::Kind::heading;
            body = line.mid(hashes + 1);
        } else if (line.size() >= 2 && QStringLiteral("-*+").contains(line.at(0)) && line.at(1) == QLatin1Char(' ')) {
            block.kind = Block::Kind::bullet;
            block.marker = QStringLiteral("•");
            body = line.mid(2);
        }
        block.content = inlineMarkdown(body, &block.text);
        blocks << block;
    }
    return blocks;
}

// Both fields are set before the signal, because listeners read them at once. Missing text leaves
// no blocks and ends loading.
void NimboUpdateOfferModel::setNotes(const std::optional<QString> &text, bool markdown)
{
    blocks = parse(text, markdown);
    loading = false;
    emit changed();
}
