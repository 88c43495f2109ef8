#pragma once

#include <QByteArray>

#include <cstddef>

// What the XML module offers, looked up by its one entry.
struct XmlQueryFunctions
{
    // A parsed document, or null when the bytes are not well-formed XML.
    void *(*parse)(const char *data, std::size_t size);
    // Whether `xpath` (UTF-8) selects a node; its string value, UTF-8, in `value`.
    bool (*firstValue)(void *document, const char *xpath, QByteArray *value);
    void (*free)(void *document);
};

#define NIMBRELLA_XML_QUERY_ENTRY "nimbrella_xml_query"
