// The XML module: XmlQuery's parsing and XPath lookups, so that libxml2
// loads with the first document read.
#include "platform/XmlQueryModule.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <climits>
#include <memory>

namespace {

// Nothing outside the document is ever read, whatever it declares.
xmlParserInputPtr refuseExternalEntity(const char *, const char *, xmlParserCtxtPtr)
{
    return nullptr;
}

void *parse(const char *data, std::size_t size)
{
    // The entity loader is global to libxml2, so it is installed once, before the first document
    // is parsed; the static's initialisation also holds back concurrent first callers.
    static const bool guarded = [] {
        xmlSetExternalEntityLoader(refuseExternalEntity);
        return true;
    }();
    Q_UNUSED(guarded);
    // xmlReadMemory takes an int, so a larger size would be cut short by the cast below.
    if (size > std::size_t(INT_MAX))
        return nullptr;
    // Without the recover option malformed XML yields null. Otherwise the caller owns the document
    // and releases it through freeDocument.
    return xmlReadMemory(data, int(size), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

bool firstValue(void *document, const char *xpath, QByteArray *value)
{
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
        xmlXPathNewContext(static_cast<xmlDoc *>(document)), xmlXPathFreeContext);
    if (!context)
        return false;
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(xpath), context.get()), xmlXPathFreeObject);
    // An expression such as count(//a) gives a number, not a node set, and so counts as no value;
    // *value is left untouched on each false return.
    if (!result || result->type != XPATH_NODESET || !result->nodesetval || result->nodesetval->nodeNr < 1)
        return false;
    xmlChar *text = xmlXPathCastNodeToString(result->nodesetval->nodeTab[0]);
    if (!text)
        return false;
    *value = QByteArray(reinterpret_cast<const char *>(text));
    // The text was allocated by libxml2 and has been copied above.
    xmlFree(text);
    return true;
}

void freeDocument(void *document) { xmlFreeDoc(static_cast<xmlDoc *>(document)); }

const XmlQueryFunctions functions{parse, firstValue, freeDocument};

} // namespace

extern "C" __attribute__((visibility("default"))) const XmlQueryFunctions *nimbrella_xml_query()
{
    return &functions;
}
