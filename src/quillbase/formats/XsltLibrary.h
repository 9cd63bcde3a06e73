#pragma once

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

// libxslt and libxml2, loaded on first use: only Word's stylesheet road (Word equation to
// MathML) needs them, and mapping them with the program would bind them at every start.
// The system's copies, found as any linked library is. The headers' macros that name a
// libxml2 function (xmlGenericError, XSLT_GET_IMPORT_PTR, ...) must not be used: their
// functions are here.
struct XsltLibrary
{
    decltype(&::xmlInitParser) initParser = nullptr;
    decltype(&::__xmlGenericError) genericError = nullptr;
    decltype(&::__xmlGenericErrorContext) genericErrorContext = nullptr;
    decltype(&::__xmlStructuredError) structuredError = nullptr;
    decltype(&::__xmlStructuredErrorContext) structuredErrorContext = nullptr;
    decltype(&::xmlSetGenericErrorFunc) setGenericErrorFunc = nullptr;
    decltype(&::xmlSetStructuredErrorFunc) setStructuredErrorFunc = nullptr;
    decltype(&::xmlReadMemory) readMemory = nullptr;
    decltype(&::xmlFreeDoc) freeDoc = nullptr;
    decltype(&::xmlStrEqual) strEqual = nullptr;
    decltype(&::xmlDocGetRootElement) docGetRootElement = nullptr;
    decltype(&::xmlAllocOutputBuffer) allocOutputBuffer = nullptr;
    decltype(&::xmlOutputBufferFlush) outputBufferFlush = nullptr;
    decltype(&::xmlOutputBufferClose) outputBufferClose = nullptr;
    decltype(&::xmlOutputBufferGetContent) outputBufferGetContent = nullptr;
    decltype(&::xmlOutputBufferGetSize) outputBufferGetSize = nullptr;

    decltype(&::xsltInit) init = nullptr;
    decltype(&::xsltNewSecurityPrefs) newSecurityPrefs = nullptr;
    decltype(&::xsltSetSecurityPrefs) setSecurityPrefs = nullptr;
    decltype(&::xsltSecurityForbid) securityForbid = nullptr;
    decltype(&::xsltSetDefaultSecurityPrefs) setDefaultSecurityPrefs = nullptr;
    decltype(&::xsltSetGenericErrorFunc) setXsltGenericErrorFunc = nullptr;
    decltype(&::xsltParseStylesheetDoc) parseStylesheetDoc = nullptr;
    decltype(&::xsltFreeStylesheet) freeStylesheet = nullptr;
    decltype(&::xsltNextImport) nextImport = nullptr;
    decltype(&::xsltNewTransformContext) newTransformContext = nullptr;
    decltype(&::xsltFreeTransformContext) freeTransformContext = nullptr;
    decltype(&::xsltSetCtxtSecurityPrefs) setCtxtSecurityPrefs = nullptr;
    decltype(&::xsltSetCtxtParseOptions) setCtxtParseOptions = nullptr;
    decltype(&::xsltSetTransformErrorFunc) setTransformErrorFunc = nullptr;
    decltype(&::xsltApplyStylesheetUser) applyStylesheetUser = nullptr;
    decltype(&::xsltSaveResultTo) saveResultTo = nullptr;

    // The libraries, loaded once from any thread; null when they cannot be loaded or lack
    // a function.
    static const XsltLibrary* get();
};
