#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// An XML document read from bytes and asked XPath questions (libxml2, loaded
// from its module with the first document). Nothing outside the document is
// ever read: no network, no external entities.
class XmlQuery
{
public:
    // Invalid when the bytes are not well-formed XML or the module cannot be loaded.
    explicit XmlQuery(const QByteArray &data);
    ~XmlQuery();
    XmlQuery(const XmlQuery &) = delete;
    XmlQuery &operator=(const XmlQuery &) = delete;

    bool isValid() const { return m_document != nullptr; }
    // The string value of the first node `xpath` selects; nothing when it
    // selects none.
    std::optional<QString> firstValue(const QString &xpath) const;

private:
    void *m_document = nullptr;
};
