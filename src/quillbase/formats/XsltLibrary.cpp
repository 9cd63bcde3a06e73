/*
 * Binds libxml2 and libxslt functions at run time and hands them out as one table of pointers. The
 * first call to get() resolves the names in turn; later calls return the answer found then, be it
 * the table or null. The table is all or nothing, so a caller that has checked get() for null need
 * not check single members.
 */
#include "formats/XsltLibrary.h"

#include "core/SystemLibrary.h"

const XsltLibrary* XsltLibrary::get()
{
    // The static initializer runs once even when several threads call together. A null result is
    // kept too: a failed load is not tried again in the same run.
    static const XsltLibrary* const loaded = []() -> const XsltLibrary* {
        static const SystemLibrary xml("libxml2.so.2");
        static const SystemLibrary xslt("libxslt.so.1");
        static XsltLibrary l;
        // The chain stops at the first name that does not resolve. The names are plain strings, so
        // the compiler cannot notice one paired with the wrong member.
        const bool complete = xml.resolve("xmlInitParser", l.initParser)
            && xml.resolve("__xmlGenericError", l.genericError)
            && xml.resolve("__xmlGenericErrorContext", l.genericErrorContext)
            && xml.resolve("__xmlStructuredError", l.structuredError)
            && xml.resolve("__xmlStructuredErrorContext", l.structuredErrorContext)
            && xml.resolve("xmlSetGenericErrorFunc", l.setGenericErrorFunc)
            && xml.resolve("xmlSetStructuredErrorFunc", l.setStructuredErrorFunc)
            && xml.resolve("xmlReadMemory", l.readMemory)
            && xml.resolve("xmlFreeDoc", l.freeDoc)
            && xml.resolve("xmlStrEqual", l.strEqual)
            && xml.resolve("xmlDocGetRootElement", l.docGetRootElement)
            && xml.resolve("xmlAllocOutputBuffer", l.allocOutputBuffer)
            && xml.resolve("xmlOutputBufferFlush", l.outputBufferFlush)
            && xml.resolve("xmlOutputBufferClose", l.outputBufferClose)
            && xml.resolve("xmlOutputBufferGetContent", l.outputBufferGetContent)
            && xml.resolve("xmlOutputBufferGetSize", l.outputBufferGetSize)
            && xslt.resolve("xsltInit", l.init)
            && xslt.resolve("xsltNewSecurityPrefs", l.newSecurityPrefs)
            && xslt.resolve("xsltSetSecurityPrefs", l.setSecurityPrefs)
            && xslt.resolve("xsltSecurityForbid", l.securityForbid)
            && xslt.resolve("xsltSetDefaultSecurityPrefs", l.setDefaultSecurityPrefs)
            && xslt.resolve("xsltSetGenericErrorFunc", l.setXsltGenericErrorFunc)
            && xslt.resolve("xsltParseStylesheetDoc", l.parseStylesheetDoc)
            && xslt.resolve("xsltFreeStylesheet", l.freeStylesheet)
            && xslt.resolve("xsltNextImport", l.nextImport)
            && xslt.resolve("xsltNewTransformContext", l.newTransformContext)
            && xslt.resolve("xsltFreeTransformContext", l.freeTransformContext)
            && xslt.resolve("xsltSetCtxtSecurityPrefs", l.setCtxtSecurityPrefs)
            && xslt.resolve("xsltSetCtxtParseOptions", l.setCtxtParseOptions)
            && xslt.resolve("xsltSetTransformErrorFunc", l.setTransformErrorFunc)
            && xslt.resolve("xsltApplyStylesheetUser", l.applyStylesheetUser)
            && xslt.resolve("xsltSaveResultTo", l.saveResultTo);
        // After a failure some members may be filled already; returning null keeps that partial
        // table out of use.
        return complete ? &l : nullptr;
    }();
    return loaded;
}
