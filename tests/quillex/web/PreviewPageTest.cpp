// The preview page's script interface and its guards, driven the way the native side does.
#include "l10n/L10n.h"
#include "web/MathPreviewView.h"
#include "render/PreviewAssets.h"
#include "render/PreviewController.h"
#include "web/PreviewPage.h"

#include "WebTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace {

// A preview page and the controller that drives it, loaded until MathJax has started.
struct LoadedPreview
{
    // The members are already built when this body runs, so the view holds the controller's
    // address before it is shown.
    LoadedPreview()
    {
        view->resize(640, 320);
        view->show();
    }

    // Two waits in order: a time-out of the first ends the call with false, without asking the
    // page anything. The shared fixture calls this again before each test, so a test that leaves
    // #math without any text makes the next one wait out the time limit and fail.
    bool waitUntilLoaded()
    {
        return QTest::qWaitFor([&] { return controller.isReady(); }, webHungMs)
               // MathJax has started and put up the placeholder.
               && waitForScript(view->page(), QStringLiteral("document.getElementById('math').textContent.length > 0"));
    }

    // Declared before the view, which is built with its address. Members are destroyed in reverse
    // order, so the view goes first and never outlives its controller.
    PreviewController controller;
    std::unique_ptr<MathPreviewView> view = std::make_unique<MathPreviewView>(&controller);
};

// One page for the suite: loading MathJax is what takes the time. Each test leaves the
// page as it can be found again (no plain mode, no navigation).
class PreviewPageTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so what is to last across tests has to
    // be static. This runs once, before the first of those objects exists.
    static void SetUpTestSuite() { shared = new LoadedPreview; }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test runs on a page
    // that did not load.
    void SetUp() override { ASSERT_TRUE(shared->waitUntilLoaded()); }

    QWebEnginePage* page() const { return view->page(); }
    // Returns an invalid QVariant when no answer comes in time, and that reads as false, an empty
    // string or an empty map. Scripts run only for their effect end in true, so that a plain value
    // comes back whatever the call itself returns.
    QVariant js(const QString& script) { return evaluate(page(), script); }
    bool until(const QString& condition) { return waitForScript(page(), condition); }

    // The digit glyphs' transforms under #math, in document order.
    QStringList digitTransforms()
    {
        // MathJax's SVG output draws a glyph as a use element whose data-c is the character's code
        // in hex. The digits are 30 to 39, so the anchored pattern takes "35" (5) and leaves out
        // "2E" (the point) and "1D465" (italic x). A missing transform and an empty one both come
        // out as an empty string.
        return js(QStringLiteral(
                      "Array.from(document.querySelectorAll('#math use[data-c]'))"
                      ".filter(u => /^3[0-9]$/.test(u.getAttribute('data-c')))"
                      ".map(u => u.getAttribute('transform') || '')"))
            .toStringList();
    }

    static inline LoadedPreview* shared = nullptr;
    // Bound while the fixture object is constructed, which dereferences shared: it works only
    // because SetUpTestSuite has set the pointer by then.
    PreviewController& controller = shared->controller;
    std::unique_ptr<MathPreviewView>& view = shared->view;
};

// A page of its own, for a test that leaves it in its plain recovery mode.
class PreviewPageRecoveryTest : public ::testing::Test
{
protected:
    // The preview is a plain member here, so each test of this fixture loads MathJax anew and
    // throws the page away afterwards. That costs time, but the plain mode cannot leak into the
    // shared page.
    void SetUp() override { ASSERT_TRUE(preview.waitUntilLoaded()); }

    // Has to stay above the two references, which bind to its members in declaration order.
    LoadedPreview preview;
    PreviewController& controller = preview.controller;
    std::unique_ptr<MathPreviewView>& view = preview.view;
};

} // namespace

// The first argument of renderTeX is the text as typed, the second its styled form. The tests
// further down give the two different values to see which one is drawn.
TEST_F(PreviewPageTest, ShowsOnlyTheNewestOfQuickRendersAndThePlaceholderForBlankText)
{
    // Both calls are made in one script turn, so the second arrives before any asynchronous work
    // for the first can finish.
    js(QStringLiteral("window.renderTeX('a', 'a'); window.renderTeX('b', 'b'); true"));
    // MathJax sets a lone letter in math italic: 1D44E is a, 1D44F is b. Waiting for b first gives
    // the check for a its meaning, as neither glyph would be there before the typeset.
    ASSERT_TRUE(until(QStringLiteral("!!document.querySelector('#math use[data-c=\"1D44F\"]')")));
    EXPECT_FALSE(js(QStringLiteral("!!document.querySelector('#math use[data-c=\"1D44E\"]')")).toBool());
    EXPECT_TRUE(until(QStringLiteral("!document.getElementById('math').classList.contains('rendering')")));

    // Two spaces, not an empty string: text made of blanks alone counts as blank too.
    js(QStringLiteral("window.renderTeX('  ', '  '); true"));
    ASSERT_TRUE(until(QStringLiteral("document.getElementById('math').classList.contains('empty')")));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('math').textContent")).toString(),
              L(QStringLiteral("在左侧输入 LaTeX，这里实时预览")));
    // The computed size is read, so the check covers what the page's style rules really give the
    // placeholder.
    EXPECT_EQ(js(QStringLiteral("getComputedStyle(document.getElementById('math')).fontSize")).toString(),
              QStringLiteral("13px"));
}

// The placeholder is for an empty editor only: while a formula waits for its typeset (a long
// one blocks the page for a while), the placeholder's words are already gone.
TEST_F(PreviewPageTest, ATextOnItsWayNeverShowsThePlaceholder)
{
    js(QStringLiteral("window.renderTeX('', ''); true"));
    ASSERT_TRUE(until(QStringLiteral("document.getElementById('math').classList.contains('empty')")));
    const QString placeholder = L(QStringLiteral("在左侧输入 LaTeX，这里实时预览"));
    // Makes sure the words are up before the next call. Otherwise the empty text read after it
    // could not be told from a page that never showed them.
    ASSERT_EQ(js(QStringLiteral("document.getElementById('math').textContent")).toString(), placeholder);

    // Read in the same script turn as the call: nothing has been typeset yet.
    EXPECT_EQ(js(QStringLiteral("window.renderTeX('c', 'c'); document.getElementById('math').textContent")).toString(),
              QString());
    // The formula does arrive, so the empty text above was the wait for it and not a lost render.
    EXPECT_TRUE(until(QStringLiteral("!!document.querySelector('#math use[data-c=\"1D450\"]')")));
}

TEST_F(PreviewPageTest, AStyledTextThatFailsFallsBackToTheTypedText)
{
    // The backslash is escaped twice: four in the C++ literal are two in the script's string and
    // one in the TeX. The require names an extension that cannot be loaded, so only the styled
    // form fails, while the typed y can still be drawn.
    js(QStringLiteral("window.renderTeX('y', '\\\\require{nonexistent} y'); true"));
    ASSERT_TRUE(until(QStringLiteral("!!document.querySelector('#math use[data-c=\"1D466\"]')")));
    // jsLiteral turns the translated words into a quoted script string, so the search works in
    // whatever language is in force.
    EXPECT_FALSE(js(QStringLiteral("document.getElementById('math').textContent.indexOf(")
                    + PreviewController::jsLiteral(L(QStringLiteral("渲染失败："))) + QStringLiteral(") >= 0"))
                     .toBool());
    // A failure of the styled form alone must not reload the page in plain mode, which would also
    // change the page for the tests after this one.
    EXPECT_FALSE(js(QStringLiteral("location.hash")).toString() == QLatin1String("#plain"));
}

// An error MathJax marks in the rewritten text shows the text as typed, never the rewriting.
TEST_F(PreviewPageTest, AStyledTextMarkedAsAnErrorShowsTheTypedText)
{
    // The extra closing brace is in both texts, so MathJax marks an error for either and the mark
    // alone does not tell which one is shown. Only the rewritten text contains mathrm, which is
    // what the last check looks for.
    js(QStringLiteral("window.renderTeX('y}', '\\\\mathrm{y}}'); true"));
    ASSERT_TRUE(until(QStringLiteral("!!document.querySelector('#math [data-mjx-error]') && "
                                     "!document.getElementById('math').classList.contains('rendering')")));
    EXPECT_FALSE(js(QStringLiteral("document.getElementById('math').innerHTML.indexOf('mathrm') >= 0")).toBool());
}

TEST_F(PreviewPageRecoveryTest, AnExtensionThatCannotLoadSwitchesToPlainModeOnce)
{
    // Goes through the controller, not renderTeX, because it is the controller that has to send
    // the text again after the reload.
    controller.render(QStringLiteral("\\require{nonexistent} z"));
    // The address is read from the view and not by script, since the page is replaced during this
    // wait and a script's answer could be lost with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->url().fragment() == QLatin1String("plain"); }, webHungMs));
    // After the reload the controller renders its text again; in plain mode the failure is shown.
    ASSERT_TRUE(waitForScript(view->page(), QStringLiteral("document.getElementById('math').textContent.indexOf(")
                                                + PreviewController::jsLiteral(L(QStringLiteral("渲染失败："))) + QStringLiteral(") === 0")));
    EXPECT_EQ(view->url().fragment(), QStringLiteral("plain"));
}

TEST_F(PreviewPageTest, StyleChangesReachTheTypesetFormulaWithoutTypesettingAgain)
{
    // A letter, a relation, four digits and a point: enough to see that the slant picks out the
    // digits alone.
    js(QStringLiteral("window.renderTeX('x=123.5', 'x=123.5'); true"));
    ASSERT_TRUE(until(QStringLiteral("!!document.querySelector('#math use[data-c=\"35\"]')")));
    const QStringList upright = digitTransforms();
    ASSERT_EQ(upright.size(), 4);
    // A digit's transform is relative to its own number, not to the formula. The 1 therefore has
    // none although x and = stand before it, and the 2 is moved by the width of one digit, 500
    // units.
    EXPECT_EQ(upright[0], QString());
    EXPECT_EQ(upright[1], QStringLiteral("translate(500,0)"));

    // Keeps a reference to the element itself. A new typeset would put another svg in its place,
    // and the identity check below would fail even if the markup were the same.
    js(QStringLiteral("window.__marker = document.querySelector('#math svg'); true"));
    // The style is in force when the call returns, so the reads below need no wait.
    js(QStringLiteral("window.setStyle({size: 30, color: '#D32F2F', digitItalic: true}); true"));
    EXPECT_EQ(js(QStringLiteral("getComputedStyle(document.getElementById('math')).fontSize")).toString(), QStringLiteral("30px"));
    // Computed colours come back as decimal rgb: D3 is 13 × 16 + 3 = 211 and 2F is 2 × 16 + 15 =
    // 47.
    EXPECT_EQ(js(QStringLiteral("getComputedStyle(document.querySelector('#math mjx-container')).color")).toString(),
              QStringLiteral("rgb(211, 47, 47)"));
    // Each digit keeps its place in the number and leans; letters never do.
    const QStringList slanted = digitTransforms();
    ASSERT_EQ(slanted.size(), 4);
    // The slant is added after the existing transform and does not replace it. Without its
    // translate(500,0) the 2 would be drawn on top of the 1.
    EXPECT_EQ(slanted[0], QStringLiteral("skewX(11)"));
    EXPECT_EQ(slanted[1], QStringLiteral("translate(500,0) skewX(11)"));
    EXPECT_FALSE(js(QStringLiteral("document.querySelector('#math use[data-c=\"1D465\"]').hasAttribute('transform')")).toBool());
    EXPECT_TRUE(js(QStringLiteral("window.__marker === document.querySelector('#math svg')")).toBool())
        << "no new typeset";

    // Later renders slant their digits too.
    js(QStringLiteral("window.renderTeX('45', '45'); true"));
    // The old formula has a 5 as well, so waiting for that glyph alone would succeed at once. The
    // missing x shows that the new formula has taken its place.
    ASSERT_TRUE(until(QStringLiteral("!!document.querySelector('#math use[data-c=\"35\"]') && "
                                     "!document.querySelector('#math use[data-c=\"1D465\"]')")));
    ASSERT_TRUE(until(QStringLiteral("!document.getElementById('math').classList.contains('rendering')")));
    EXPECT_EQ(digitTransforms(), (QStringList{"skewX(11)", "translate(500,0) skewX(11)"}));

    // Size alone: the custom colour goes, the digits stand up again in their places.
    js(QStringLiteral("window.setStyle({size: 30}); true"));
    // setStyle takes the whole style, not a change to the last one: what the object leaves out
    // goes back to its default. A removed custom property reads as an empty string.
    EXPECT_EQ(js(QStringLiteral("document.documentElement.style.getPropertyValue('--math-color')")).toString(), QString());
    EXPECT_EQ(digitTransforms(), (QStringList{"", "translate(500,0)"}));
}

// The exports' conversions answer the script call that asked, in one round trip, and leave
// the live preview as it was.
TEST_F(PreviewPageTest, GetSvgAndGetMathMLAnswerTheCallItself)
{
    // The markup is kept in the page, where the last check of the test compares it after all the
    // conversions, the failing ones included.
    js(QStringLiteral("window.__shown = document.getElementById('math').innerHTML; true"));
    // The value is the script's own result. runJavaScript does not wait for a promise, so getSVG
    // has to convert before it returns. The token comes back unchanged, which lets the asker match
    // answer to question.
    const QVariantMap answer = js(QStringLiteral("window.getSVG('\\\\frac{a}{b}', 'T1')")).toMap();
    EXPECT_EQ(answer.value(QStringLiteral("token")).toString(), QStringLiteral("T1"));
    const QString svg = answer.value(QStringLiteral("svg")).toString();
    EXPECT_TRUE(svg.startsWith(QLatin1String("<svg"))) << svg.left(80).toStdString();
    EXPECT_TRUE(svg.contains(QLatin1String("data-mml-node=\"mfrac\"")));
    EXPECT_GT(answer.value(QStringLiteral("width")).toDouble(), 0);
    EXPECT_GT(answer.value(QStringLiteral("height")).toDouble(), answer.value(QStringLiteral("depth")).toDouble());
    EXPECT_GT(answer.value(QStringLiteral("depth")).toDouble(), 0) << "a fraction reaches below the baseline";
    EXPECT_EQ(js(QStringLiteral("window.__svg")).toString(), svg) << "also left for a reader of the page";
    EXPECT_EQ(js(QStringLiteral("window.__svgMeta.token")).toString(), QStringLiteral("T1"));

    // A conversion that throws answers with its error.
    const QString throwing = QStringLiteral("var keep = [MathJax.tex2svg, MathJax.tex2mml];"
                                            " MathJax.tex2svg = MathJax.tex2mml = function () { throw new Error('boom'); };");
    // Used in a finally block, so MathJax gets its own functions back even if the call under test
    // throws; the shared page needs them in later tests. The function around both parts keeps the
    // variable keep out of the page's globals.
    const QString restore = QStringLiteral("MathJax.tex2svg = keep[0]; MathJax.tex2mml = keep[1];");
    const QVariantMap failed =
        js(QStringLiteral("(function () { ") + throwing + QStringLiteral(" try { return window.getSVG('x', 'T2'); } finally { ")
           + restore + QStringLiteral(" } })()")).toMap();
    EXPECT_EQ(failed.value(QStringLiteral("token")).toString(), QStringLiteral("T2"));
    EXPECT_EQ(failed.value(QStringLiteral("error")).toString(), QStringLiteral("boom"));
    // A failed answer has no svg entry at all, so a caller can tell the two kinds of answer apart
    // by the keys.
    EXPECT_FALSE(failed.contains(QStringLiteral("svg")));

    const QString mml = js(QStringLiteral("window.getMathML('\\\\frac{a}{b}')")).toString();
    EXPECT_TRUE(mml.contains(QLatin1String("<mfrac>"))) << mml.toStdString();
    EXPECT_EQ(js(QStringLiteral("window.__mml")).toString(), mml);
    EXPECT_EQ(js(QStringLiteral("(function () { ") + throwing + QStringLiteral(" try { return window.getMathML('x'); } finally { ")
                 + restore + QStringLiteral(" } })()"))
                  .toString(),
              QString())
        << "a failure gives nothing";
    EXPECT_TRUE(js(QStringLiteral("document.getElementById('math').innerHTML === window.__shown")).toBool())
        << "the preview is untouched";
}

TEST_F(PreviewPageTest, StaysOnItsOwnFileAndFetchesNothingElse)
{
    const QUrl home = view->url();
    // The styled form is empty here, and the typed text is what gets drawn. The y belongs to the
    // second link, so its glyph shows that both links have been typeset.
    js(QStringLiteral("window.renderTeX('\\\\href{https://example.com/}{x} \\\\href{javascript:document.title=1}{y}', '');"
                      " true"));
    ASSERT_TRUE(until(QStringLiteral("!!document.querySelector('#math use[data-c=\"1D466\"]')")));
    // The script address is dropped from the markup while the link's text stays visible.
    EXPECT_FALSE(js(QStringLiteral("document.getElementById('math').innerHTML.indexOf('javascript') >= 0")).toBool());

    // Clicking a formula link, assigning the location or opening a window leaves the page where it is.
    js(QStringLiteral("var a = document.querySelector('#math a'); if (a) a.dispatchEvent(new MouseEvent('click', "
                      "{bubbles: true, cancelable: true, view: window})); true"));
    // The view hands out a plain QWebEnginePage, but the refusal signal belongs to the derived
    // class.
    auto* preview = qobject_cast<PreviewPage*>(page());
    ASSERT_TRUE(preview);
    QSignalSpy refused(preview, &PreviewPage::navigationRefused);
    js(QStringLiteral("location.href = 'file:///etc/hostname'; true"));
    js(QStringLiteral("location.href = 'https://example.com/'; true"));
    EXPECT_TRUE(js(QStringLiteral("window.open('https://example.com/') === null")).toBool());
    // Navigation requests reach the native side some time after the script has returned. The
    // address is compared only after both refusals, because before them it would be unchanged in
    // any case.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.count() >= 2; }, webHungMs));
    EXPECT_EQ(view->url(), home);
    EXPECT_TRUE(js(QStringLiteral("typeof window.renderTeX === 'function'")).toBool()) << "the page was not reloaded";

    // Subresources: the page folder loads, anything else is blocked.
    js(QStringLiteral("window.__loads = {};"
                      "['safe.js', 'file:///etc/hostname', 'https://example.com/x.js'].forEach(function (src) {"
                      "  var s = document.createElement('script'); s.src = src;"
                      "  s.onload = function () { window.__loads[src] = 'ok'; };"
                      "  s.onerror = function () { window.__loads[src] = 'blocked'; };"
                      "  document.head.appendChild(s); }); true"));
    // Each script element reports either a load or an error under the src it was given, so three
    // keys mean that all three have been decided. The relative safe.js resolves against the page's
    // own folder.
    ASSERT_TRUE(until(QStringLiteral("Object.keys(window.__loads).length === 3")));
    EXPECT_EQ(js(QStringLiteral("window.__loads['safe.js']")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(js(QStringLiteral("window.__loads['file:///etc/hostname']")).toString(), QStringLiteral("blocked"));
    EXPECT_EQ(js(QStringLiteral("window.__loads['https://example.com/x.js']")).toString(), QStringLiteral("blocked"));
}

TEST_F(PreviewPageTest, ScriptLiteralsReadBackAsTheSameText)
{
    // Each text holds something that could end or alter a script string: quotes, backslashes and
    // line breaks, control characters, a closing script tag, the Unicode line and paragraph
    // separators, a character outside the 16-bit range, and nothing at all.
    const QStringList texts = {
        QStringLiteral("a\"b\\c\nd"),
        QStringLiteral("\t\r\b\f\u0001"),
        QStringLiteral("</script><!-- '"),
        QStringLiteral("\u2028\u2029"),
        QStringLiteral("中文 α 😀 \\frac{1}{2}"),
        QString(),
    };
    for (const QString& text : texts) {
        const QString literal = PreviewController::jsLiteral(text);
        // The quotes are part of the literal, so callers paste it into a script as it is and add
        // none of their own.
        EXPECT_TRUE(literal.startsWith(QLatin1Char('"')) && literal.endsWith(QLatin1Char('"'))) << literal.toStdString();
        // A null QString compares equal to the empty string that the script gives back.
        EXPECT_EQ(js(QStringLiteral("(function () { return ") + literal + QStringLiteral("; })()")).toString(), text)
            << literal.toStdString();
    }
}

// The page shows the words it was loaded with from its first notice, before any script
// of the program's could reach it.
TEST(PreviewPageWords, APageLoadedWithItsWordsShowsThemFirst)
{
    const auto url = PreviewAssets::prepare();
    ASSERT_TRUE(url);
    QUrl withWords = *url;
    // The words have to be percent-encoded to survive as one query value: a bare & would end it
    // and a bare % would start an escape. Here "100%+" travels as "100%25%2B".
    withWords.setQuery(QStringLiteral("placeholder=") + QString::fromLatin1(QUrl::toPercentEncoding(
                           QStringLiteral("Type & see: 100%+ \"x\""))));
    // There is no controller behind this page, so the words it shows can only have come from its
    // address.
    PreviewPage page;
    page.loadPreview(withWords);
    EXPECT_TRUE(waitForScript(&page, QStringLiteral("document.getElementById('math').textContent === "
                                                    "'Type & see: 100%+ \"x\"'")));
}

TEST(PreviewRequestGuard, AllowsOnlyThePageFolderAndDataUrls)
{
    const QString folder = QStringLiteral("/home/u/.cache/Quillex/preview");
    struct Case { const char* url; bool allowed; };
    // The refused cases each come close in one way. The path with .. leads out of the folder once
    // resolved, and "previewer" begins with the folder's name, so comparing bare prefixes would
    // let it in. The https and qrc addresses end in an allowed file name but have another scheme.
    const Case cases[] = {
        {"file:///home/u/.cache/Quillex/preview/tex-svg.js", true},
        {"file:///home/u/.cache/Quillex/preview/preview.html#plain", true},
        {"data:image/png;base64,AAAA", true},
        {"file:///home/u/.cache/Quillex/preview/../history.json", false},
        {"file:///home/u/.cache/Quillex/previewer/x.js", false},
        {"file:///etc/passwd", false},
        {"https://example.com/tex-svg.js", false},
        {"qrc:/mathjax/tex-svg.js", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewRequestGuard::allows(QUrl(QLatin1String(c.url)), folder), c.allowed) << c.url;

    // Two addresses are the same page when they differ only in the fragment, which is what lets
    // the page reload itself as #plain. The same folder with another file, or the same file name
    // on a web host, is not enough.
    const QUrl page = QUrl::fromLocalFile(folder + QStringLiteral("/preview.html"));
    EXPECT_TRUE(PreviewPage::isSamePage(QUrl(page.toString() + QStringLiteral("#plain")), page));
    EXPECT_FALSE(PreviewPage::isSamePage(QUrl::fromLocalFile(folder + QStringLiteral("/other.html")), page));
    EXPECT_FALSE(PreviewPage::isSamePage(QUrl(QStringLiteral("https://example.com/preview.html")), page));
}
