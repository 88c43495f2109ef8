#pragma once

// Whether XML readers take a document: libxml2 parses it whole, as xmllint
// does, without fetching its DTD.
#include <QByteArray>

#include <libxml/parser.h>

namespace WellFormedXml {

inline bool check(const QByteArray &bytes)
{
    xmlDocPtr document = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document)
        return false;
    xmlFreeDoc(document);
    return true;
}

} // namespace WellFormedXml
