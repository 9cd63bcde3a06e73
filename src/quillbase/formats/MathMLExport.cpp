#include "formats/MathMLExport.h"

#include "core/RegularFile.h"
#include "formats/XsltLibrary.h"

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
xsltSecurityPrefsPtr securityPrefs(const XsltLibrary& x)
{
    static xsltSecurityPrefsPtr prefs = [&x] {
        x.initParser();
        x.init();
        xsltSecurityPrefsPtr p = x.newSecurityPrefs();
        x.setSecurityPrefs(p, XSLT_SECPREF_WRITE_FILE, x.securityForbid);
        x.setSecurityPrefs(p, XSLT_SECPREF_CREATE_DIRECTORY, x.securityForbid);
        x.setSecurityPrefs(p, XSLT_SECPREF_READ_NETWORK, x.securityForbid);
        x.setSecurityPrefs(p, XSLT_SECPREF_WRITE_NETWORK, x.securityForbid);
        x.setDefaultSecurityPrefs(p);
        x.setXsltGenericErrorFunc(nullptr, silent);
        return p;
    }();
    return prefs;
}

// libxml2 keeps its error handlers per thread: quiet them for the length of one call and
// give the caller's thread its own handlers back afterwards.
class QuietXmlErrors
{
public:
    explicit QuietXmlErrors(const XsltLibrary& x)
        : m_x(x), m_generic(*x.genericError()), m_genericContext(*x.genericErrorContext()),
          m_structured(*x.structuredError()), m_structuredContext(*x.structuredErrorContext())
    {
        x.setGenericErrorFunc(nullptr, silent);
        x.setStructuredErrorFunc(nullptr, silentStructured);
    }
    ~QuietXmlErrors()
    {
        m_x.setGenericErrorFunc(m_genericContext, m_generic);
        m_x.setStructuredErrorFunc(m_structuredContext, m_structured);
    }
    QuietXmlErrors(const QuietXmlErrors&) = delete;
    QuietXmlErrors& operator=(const QuietXmlErrors&) = delete;

private:
    const XsltLibrary& m_x;
    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
};

// Only ever made once the library has loaded.
struct DocFree { void operator()(xmlDocPtr d) const { XsltLibrary::get()->freeDoc(d); } };
struct StyleFree { void operator()(xsltStylesheetPtr s) const { XsltLibrary::get()->freeStylesheet(s); } };
struct ContextFree { void operator()(xsltTransformContextPtr c) const { XsltLibrary::get()->freeTransformContext(c); } };
struct BufferFree { void operator()(xmlOutputBufferPtr b) const { XsltLibrary::get()->outputBufferClose(b); } };
using Doc = std::unique_ptr<xmlDoc, DocFree>;

Doc readXml(const XsltLibrary& x, const QByteArray& bytes, int options)
{
    if (bytes.size() > std::numeric_limits<int>::max())
        return nullptr;
    return Doc(x.readMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr, options));
}

// The output method the stylesheet or the first of its imports that names one declares.
const xmlChar* outputMethod(const XsltLibrary& x, xsltStylesheetPtr style)
{
    for (xsltStylesheetPtr s = style; s; s = x.nextImport(s)) {
        if (s->method)
            return s->method;
    }
    return nullptr;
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
    const XsltLibrary* x = XsltLibrary::get();
    if (!x)
        return std::nullopt;
    const xsltSecurityPrefsPtr prefs = securityPrefs(*x);
    QuietXmlErrors quiet(*x);

    Doc input = readXml(*x, omml.toUtf8(), parseOptions);
    if (!input)
        return std::nullopt;

    // CDATA is merged into text as libxslt expects of a stylesheet.
    Doc styleDoc = readXml(*x, stylesheetBytes, parseOptions | XML_PARSE_NOCDATA);
    if (!styleDoc)
        return std::nullopt;
    std::unique_ptr<xsltStylesheet, StyleFree> style(x->parseStylesheetDoc(styleDoc.get()));
    if (!style)
        return std::nullopt; // the document was not taken over: styleDoc still frees it
    styleDoc.release();      // now owned by the stylesheet
    if (style->errors > 0)
        return std::nullopt;

    std::unique_ptr<xsltTransformContext, ContextFree> ctxt(x->newTransformContext(style.get(), input.get()));
    if (!ctxt)
        return std::nullopt;
    x->setCtxtSecurityPrefs(prefs, ctxt.get());
    x->setCtxtParseOptions(ctxt.get(), parseOptions | XML_PARSE_NOCDATA); // documents read by document()
    x->setTransformErrorFunc(ctxt.get(), nullptr, silent);

    Doc result(x->applyStylesheetUser(style.get(), input.get(), nullptr, nullptr, nullptr, ctxt.get()));
    if (!result || ctxt->state != XSLT_STATE_OK)
        return std::nullopt;

    // Plain-text output, or a result without a root element, is no XML document.
    const xmlChar* method = outputMethod(*x, style.get());
    if (method && x->strEqual(method, BAD_CAST "text"))
        return std::nullopt;
    if (!x->docGetRootElement(result.get()))
        return std::nullopt;

    // Serialised as UTF-8 whatever encoding the stylesheet declares; the declaration that
    // names it is cut off below.
    std::unique_ptr<xmlOutputBuffer, BufferFree> buffer(x->allocOutputBuffer(nullptr));
    if (!buffer || x->saveResultTo(buffer.get(), result.get(), style.get()) < 0)
        return std::nullopt;
    x->outputBufferFlush(buffer.get());
    QString s = QString::fromUtf8(reinterpret_cast<const char*>(x->outputBufferGetContent(buffer.get())),
                                  qsizetype(x->outputBufferGetSize(buffer.get())));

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
