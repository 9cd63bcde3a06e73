#include "formats/MathMLExport.h"

#include "core/RegularFile.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <limits>
#include <memory>

namespace {

void silent(void*, const char*, ...) {}
void silentStructured(void*, xmlErrorPtr) {}

// Network access off, no entity substitution, no DTD loading; parse errors stay quiet.
constexpr int parseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Process-wide libxslt set-up, done once: the parser initialised (it must be before
// threads use it), the security preferences that every run uses (they also govern
// xsl:import and document() while a stylesheet is compiled), and libxslt's error
// channel silenced (this module reports failures as absent results, never as output).
xsltSecurityPrefsPtr securityPrefs()
{
    static xsltSecurityPrefsPtr prefs = [] {
        xmlInitParser();
        xsltInit();
        xsltSecurityPrefsPtr p = xsltNewSecurityPrefs();
        xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
        xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        xsltSetDefaultSecurityPrefs(p);
        xsltSetGenericErrorFunc(nullptr, silent);
        return p;
    }();
    return prefs;
}

// libxml2 keeps its error handlers per thread: quiet them for the length of one call and
// give the caller's thread its own handlers back afterwards.
class QuietXmlErrors
{
public:
    QuietXmlErrors()
        : m_generic(xmlGenericError), m_genericContext(xmlGenericErrorContext),
          m_structured(xmlStructuredError), m_structuredContext(xmlStructuredErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, silent);
        xmlSetStructuredErrorFunc(nullptr, silentStructured);
    }
    ~QuietXmlErrors()
    {
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
    }
    QuietXmlErrors(const QuietXmlErrors&) = delete;
    QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

private:
    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
};

struct DocFree { void operator()(xmlDocPtr d) const { xmlFreeDoc(d); } };
struct StyleFree { void operator()(xsltStylesheetPtr s) const { xsltFreeStylesheet(s); } };
struct ContextFree { void operator()(xsltTransformContextPtr c) const { xsltFreeTransformContext(c); } };
struct BufferFree { void operator()(xmlOutputBufferPtr b) const { xmlOutputBufferClose(b); } };
using Doc = std::unique_ptr<xmlDoc, DocFree>;

Doc readXml(const QByteArray& bytes)
{
    if (bytes.size() > std::numeric_limits<int>::max())
        return nullptr;
    return Doc(xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr, parseOptions));
}

} // namespace

namespace MathMLExport {

const QStringList& stylesheetCandidates()
{
    static const QStringList paths = {
        QStringLiteral("/Applications/Microsoft Word.app/Contents/Resources/omml2mathml.xsl"),
        QStringLiteral("/Applications/Microsoft Office 2011/Office/Microsoft Word.app/Contents/Resources/omml2mathml.xsl"),
    };
    return paths;
}

std::optional<QByteArray> stylesheet()
{
    return stylesheet(stylesheetCandidates());
}

std::optional<QByteArray> stylesheet(const QStringList& candidates)
{
    // Word's own files: read only as a regular file of a stylesheet's size, never waited on.
    constexpr qint64 stylesheetLimit = 16 * 1024 * 1024;
    for (const QString& path : candidates) {
        const std::optional<QByteArray> bytes = RegularFile::read(path, stylesheetLimit);
        if (bytes && !bytes->isEmpty())
            return bytes;
    }
    return std::nullopt;
}

std::optional<QString> mathml(const QString& omml, const QByteArray& stylesheetBytes)
{
    const xsltSecurityPrefsPtr prefs = securityPrefs();
    QuietXmlErrors quiet;

    Doc input = readXml(omml.toUtf8());
    if (!input)
        return std::nullopt;

    // CDATA is merged into text as libxslt expects of a stylesheet.
    Doc styleDoc(nullptr);
    if (stylesheetBytes.size() <= std::numeric_limits<int>::max())
        styleDoc.reset(xmlReadMemory(stylesheetBytes.constData(), int(stylesheetBytes.size()), nullptr, nullptr,
                                     parseOptions | XML_PARSE_NOCDATA));
    if (!styleDoc)
        return std::nullopt;
    std::unique_ptr<xsltStylesheet, StyleFree> style(xsltParseStylesheetDoc(styleDoc.get()));
    if (!style)
        return std::nullopt; // the document was not taken over: styleDoc still frees it
    styleDoc.release();      // now owned by the stylesheet
    if (style->errors > 0)
        return std::nullopt;

    std::unique_ptr<xsltTransformContext, ContextFree> ctxt(xsltNewTransformContext(style.get(), input.get()));
    if (!ctxt)
        return std::nullopt;
    xsltSetCtxtSecurityPrefs(prefs, ctxt.get());
    xsltSetCtxtParseOptions(ctxt.get(), parseOptions | XML_PARSE_NOCDATA); // documents read by document()
    xsltSetTransformErrorFunc(ctxt.get(), nullptr, silent);

    Doc result(xsltApplyStylesheetUser(style.get(), input.get(), nullptr, nullptr, nullptr, ctxt.get()));
    if (!result || ctxt->state != XSLT_STATE_OK)
        return std::nullopt;

    // Plain-text output, or a result without a root element, is no XML document.
    const xmlChar* method = nullptr;
    XSLT_GET_IMPORT_PTR(method, style.get(), method)
    if (method && xmlStrEqual(method, BAD_CAST "text"))
        return std::nullopt;
    if (!xmlDocGetRootElement(result.get()))
        return std::nullopt;

    // Serialised as UTF-8 whatever encoding the stylesheet declares; the declaration that
    // names it is cut off below.
    std::unique_ptr<xmlOutputBuffer, BufferFree> buffer(xmlAllocOutputBuffer(nullptr));
    if (!buffer || xsltSaveResultTo(buffer.get(), result.get(), style.get()) < 0)
        return std::nullopt;
    xmlOutputBufferFlush(buffer.get());
    QString s = QString::fromUtf8(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer.get())),
                                  qsizetype(xmlOutputBufferGetSize(buffer.get())));

    if (s.startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = s.indexOf(QLatin1String("?>"));
        if (end >= 0)
            s = s.mid(end + 2);
    }
    s = s.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    return s;
}

} // namespace MathMLExport
