#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The release notes of an offered update as the offer window shows them:
// one block per non-empty line, from plain text or a small Markdown subset
// (headings, bullets, inline emphasis, code and links).
class NimboUpdateOfferModel : public QObject
{
    Q_OBJECT
public:
    struct Block
    {
        enum class Kind { bullet, heading, paragraph };
        Kind kind = Kind::paragraph;
        // The bullet's marker; empty for other kinds.
        QString marker;
        // The text as read, without its inline markup.
        QString text;
        // The text as rich text made by this model (escaped, with only
        // emphasis, code, strike-through and links), ready for a label.
        QString content;
        bool operator==(const Block &) const = default;
    };

    static constexpr qsizetype kMaximumCharacters = 32768;

    using QObject::QObject;

    QList<Block> blocks;
    // True while release notes are still expected.
    bool loading = false;

    void setNotes(const std::optional<QString> &text, bool markdown);

    static QList<Block> parse(const std::optional<QString> &text, bool markdown);
    // One line's inline Markdown as rich text; plain text escaped when the
    // line holds no markup.
    static QString inlineMarkdown(const QString &line, QString *plain = nullptr);

signals:
    void changed();
};
