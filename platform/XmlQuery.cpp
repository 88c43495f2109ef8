/*
 * Runs XPath queries through the XML module's function table, holding the parsed document as an
 * opaque pointer from constructor to destructor.
 */
#include "platform/XmlQuery.h"

#include "platform/ProgramModule.h"
#include "platform/XmlQueryModule.h"

namespace {

const XmlQueryFunctions *functions()
{
    static const XmlQueryFunctions *loaded =
        ProgramModule::table<XmlQueryFunctions>(NIMBRELLA_XML_QUERY_MODULE, NIMBRELLA_XML_QUERY_ENTRY);
    return loaded;
}

} // namespace

XmlQuery::XmlQuery(const QByteArray &data)
{
    if (const XmlQueryFunctions *f = functions())
        m_document = f->parse(data.constData(), std::size_t(data.size()));
}

XmlQuery::~XmlQuery()
{
    // A document exists only if the table was loaded, so functions() needs no null check here or
    // in firstValue().
    if (m_document)
        functions()->free(m_document);
}

std::optional<QString> XmlQuery::firstValue(const QString &xpath) const
{
    if (!m_document)
        return std::nullopt;
    QByteArray value;
    if (!functions()->firstValue(m_document, xpath.toUtf8().constData(), &value))
        return std::nullopt;
    return QString::fromUtf8(value);
}
