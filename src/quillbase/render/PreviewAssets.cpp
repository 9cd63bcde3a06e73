/*
 * The preview page and its scripts are laid out in one folder, and the caller gets the file URL of
 * the page to load. The page asks for tex-svg.js and safe.js by relative name, so prepare() puts
 * both beside preview.html, then writes the page last and lets that write alone decide success.
 * Inside the page, live renders and notices pass one at a time through renderQueue, and
 * renderToken drops a job that a newer request has overtaken. Exports through getSVG and getMathML
 * skip that queue and answer their caller directly. The native side keeps no state besides the
 * constant page text.
 */
#include "render/PreviewAssets.h"

#include "core/AppPaths.h"
#include "core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PreviewAssets {

namespace {

// The preview page. The native side drives it only through setStyle, renderTeX,
// getSVG and getMathML, with string arguments as JSON literals. getSVG and getMathML
// convert synchronously and return their result to the script call that asked (one round
// trip); they also leave it in __svgMeta, __svg and __mml.
const char kPage[] = R"PAGE(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
:root {
  color-scheme: light dark;
  --fg: #1c1c1e;
  --muted: #8e8e93;
  --bg: transparent;
  --err: #c0392b;
  /* The smallest scale a formula shrinks to: as large as the page's 13 px words. */
  --math-min-scale: calc(13 / 22);
}
@media (prefers-color-scheme: dark) {
  :root { --fg: #f2f2f7; --muted: #98989d; --err: #ff7b72; }
}
html, body {
  margin: 0;
  padding: 0;
  height: 100%;
  background: var(--bg);
  font-family: -apple-system, "SF Pro Text", "Helvetica Neue", "PingFang SC", "Inter", "Noto Sans CJK SC", sans-serif;
}
html { overflow: hidden; }
body { overflow-y: auto; overflow-x: hidden; }
body::-webkit-scrollbar { width: 0; height: 0; }
#wrap {
  min-height: 100%;
  display: flex;
  padding: 18px 16px;
  box-sizing: border-box;
}
#math {
  color: var(--math-color, var(--fg));
  font-size: var(--math-size, 22px);
  text-align: center;
  line-height: 1.6;
  max-width: 100%;
  margin: auto;
  overflow-x: auto;
  transition: opacity 0.12s ease;
}
#math::-webkit-scrollbar { width: 0; height: 0; }
#math.empty { color: var(--muted); font-size: 13px; }
#math.rendering { opacity: 0.55; }
#math svg { max-width: 100%; height: auto; }
/* A block centred by its margins: one wider than the view starts at its left edge and
   scrolls from there (a centred line would overflow to the left, out of reach). */
#math mjx-container > svg { display: block; margin: 0 auto; }
mjx-container[jax="SVG"] { color: var(--math-color, var(--fg)) !important; }
#math mjx-container { margin: 0 !important; }
mjx-container svg text, mjx-container svg tspan { fill: currentColor; }
.mjx-err, merror, mjx-container [data-mjx-error] { color: var(--err) !important; }
</style>
<script>
window.MathJax = {
  loader: { load: ['ui/safe'], source: { 'ui/safe': './safe.js' } },
  tex: {
    inlineMath: [['$','$'], ['\\(','\\)']],
    displayMath: [['$$','$$'], ['\\[','\\]']],
    processEscapes: true,
    packages: { '[+]': ['ams', 'newcommand', 'configmacros', 'mhchem', 'cancel', 'color', 'bbox',
                        'unicode', 'ams_cd', 'boldsymbol', 'mathtools'] }
  },
  svg: { fontCache: 'local', scale: 1.0 },
  options: { enableMenu: false, skipHtmlTags: ['script', 'noscript', 'style', 'textarea', 'pre'] },
  startup: { typeset: false }
};
</script>
<script src="tex-svg.js" id="mathjax"></script>
</head>
<body>
<div id="wrap"><div id="math" class="empty"></div></div>
<script>
(function () {
  'use strict';
  var renderToken = 0;
  var renderQueue = Promise.resolve();
  var digitItalic = false;

  window.__svg = '';
  window.__svgMeta = null;
  window.__mml = '';

  function mathEl() { return document.getElementById('math'); }

  // The page's own words, in the interface language the program sends, and which of them
  // #math shows ('placeholder', 'tooLong', 'failure' with its reason, or none).
  var texts = { placeholder: '在左侧输入 LaTeX，这里实时预览', failure: '渲染失败：', tooLong: '公式太长，无法预览' };
  // The program loads the page with its words in the language in force, so that a notice
  // shown before it can send them (MathJax starting, a busy render process) reads right.
  (function () {
    try {
      var given = new URLSearchParams(location.search);
      Object.keys(texts).forEach(function (key) {
        if (given.has(key)) texts[key] = given.get(key);
      });
    } catch (e) {}
  })();
  var notice = null;
  var failureReason = '';

  function noticeText() {
    return notice === 'failure' ? texts.failure + failureReason : texts[notice];
  }

  window.setTexts = function (placeholder, failure, tooLong) {
    texts.placeholder = String(placeholder);
    texts.failure = String(failure);
    if (tooLong !== undefined) texts.tooLong = String(tooLong);
    if (notice && mathEl().textContent) mathEl().textContent = noticeText();
  };

  // Tells the program when the typeset of its render `serial` begins and ends, and when its
  // result has been painted: a typeset cannot be interrupted, and one that takes too long is
  // given up with the render process; until painted the program shows the preview at work.
  function report(what, serial) {
    if (serial) console.info('quillex-typeset ' + what + ' ' + serial);
  }

  // Renders the restyled source, and the text as typed where the source fails or comes
  // out marked as an error (MathJax marks most errors instead of throwing): the marked
  // source would show a rewriting the user never typed.
  function orTyped(render, source, typed, marked) {
    var fallback = (typed && typed !== source) ? typed : null;
    return render(source).then(function (result) {
      return (fallback !== null && marked(result)) ? render(fallback) : result;
    }, function (err) {
      if (fallback !== null) return render(fallback);
      throw err;
    });
  }

  // The same rule for a synchronous conversion.
  function orTypedNow(render, source, typed, marked) {
    var fallback = (typed && typed !== source) ? typed : null;
    var result;
    try {
      result = render(source);
    } catch (err) {
      if (fallback === null) throw err;
      return render(fallback);
    }
    return (fallback !== null && marked(result)) ? render(fallback) : result;
  }

  // A length MathJax gives in ex, as a number; null for any other length.
  function exLength(value) {
    var m = /^(-?[\d.]+)ex$/.exec(value || '');
    return m ? parseFloat(m[1]) : null;
  }

  function messageOf(err) {
    return (err && err.message) ? err.message : String(err);
  }

  function mathJaxReady() {
    if (window.MathJax && MathJax.startup && MathJax.startup.promise) return MathJax.startup.promise;
    return Promise.resolve();
  }

  // Clear before replacing the text, so MathJax never keeps items of removed nodes.
  function typesetInto(el, source) {
    return mathJaxReady().then(function () {
      if (!window.MathJax || !MathJax.typesetPromise) throw new Error('MathJax 没有加载成功');
      if (MathJax.typesetClear) {
        try { MathJax.typesetClear([el]); } catch (e) {}
      }
      el.textContent = '$$' + source + '$$';
      return MathJax.typesetPromise([el]);
    });
  }

  function isDigitCode(code) {
    return (code >= 0x30 && code <= 0x39) || (code >= 0x1D7CE && code <= 0x1D7D7);
  }

  // The math fonts have no italic digits: slant the digit glyphs instead. A glyph's own
  // transform (its place inside a number) is kept and the slant added after it.
  function applyDigitStyle() {
    var root = mathEl();
    if (!root) return;
    var uses = root.querySelectorAll('use[data-c]');
    for (var i = 0; i < uses.length; i++) {
      var use = uses[i];
      if (!isDigitCode(parseInt(use.getAttribute('data-c'), 16))) continue;
      if (!use.hasAttribute('data-qlx-transform'))
        use.setAttribute('data-qlx-transform', use.getAttribute('transform') || '');
      var own = use.getAttribute('data-qlx-transform');
      if (digitItalic) use.setAttribute('transform', (own ? own + ' ' : '') + 'skewX(11)');
      else if (own) use.setAttribute('transform', own);
      else use.removeAttribute('transform');
    }
  }

  // A formula wider than the view shrinks to fit, but never below the page's smallest
  // words (a hairline reads as an empty preview): past that it keeps its size and scrolls
  // sideways. Its own width in ex follows the size and style set later.
  function applySizeFloor() {
    var root = mathEl();
    if (!root) return;
    var svgs = root.querySelectorAll('mjx-container > svg');
    for (var i = 0; i < svgs.length; i++) {
      var width = exLength(svgs[i].getAttribute('width'));
      if (width === null) continue;
      svgs[i].style.minWidth = 'calc(' + width + 'ex * var(--math-min-scale))';
      // Its box, rounded to the pixel grid, is a hair off the drawing's proportions: drawn
      // from the left, a long formula does not drift right by that hair times its length.
      svgs[i].setAttribute('preserveAspectRatio', 'xMinYMid meet');
    }
  }

  function plainOnly() { return location.hash === '#plain'; }

  function recoverFromBrokenEngine() {
    try {
      location.hash = 'plain';
      location.reload();
    } catch (e) {}
  }

  // One of the page's own words in place of a formula, in the muted style of the placeholder.
  // `serial`, when given, is the program's request it answers: reported as a render's, since
  // it waits in the same queue behind a typeset under way.
  function showNotice(which, serial) {
    var mine = ++renderToken;
    renderQueue = renderQueue.then(function () {
      if (mine !== renderToken) return;
      report('start', serial);
      try {
        var el = mathEl();
        if (window.MathJax && MathJax.typesetClear) {
          try { MathJax.typesetClear([el]); } catch (e) {}
        }
        el.classList.add('empty');
        if (which !== 'placeholder') el.classList.remove('rendering');
        notice = which;
        el.textContent = texts[which];
      } catch (e) {}
      report('done', serial);
      return afterPaint().then(function () { report('shown', serial); });
    }).catch(function () {});
  }

  function showPlaceholder() { showNotice('placeholder'); }

  // The program gave up typesetting this formula, or will not try.
  window.showTooLong = function (serial) { showNotice('tooLong', serial); };

  window.setStyle = function (options) {
    if (!options) return;
    var root = document.documentElement.style;
    if (options.size) {
      root.setProperty('--math-size', options.size + 'px');
      root.setProperty('--math-min-scale', String(Math.min(1, 13 / options.size)));
    }
    if (options.color) root.setProperty('--math-color', String(options.color));
    else root.removeProperty('--math-color');
    var want = !!options.digitItalic;
    if (want !== digitItalic) {
      digitItalic = want;
      applyDigitStyle();
    }
  };

  // Resolves once the page has had a chance to paint: a long typeset blocks painting, and
  // a newer request arriving meanwhile supersedes the job before it starts.
  function afterPaint() {
    return new Promise(function (resolve) {
      var done = false;
      function go() { if (!done) { done = true; setTimeout(resolve, 0); } }
      if (document.visibilityState === 'visible' && window.requestAnimationFrame) requestAnimationFrame(go);
      setTimeout(go, 50);
    });
  }

  window.renderTeX = function (tex, styled, serial) {
    if (!tex || !String(tex).trim()) {
      showNotice('placeholder', serial);
      return Promise.resolve();
    }
    var el = mathEl();
    // A formula is on its way: the words for an empty editor go now, not after the typeset.
    if (el.classList.contains('empty')) el.textContent = '';
    el.classList.remove('empty');
    notice = null;
    var src = (!plainOnly() && styled && String(styled).trim()) ? styled : tex;
    var mine = ++renderToken;
    var began = false;
    el.classList.add('rendering');
    renderQueue = renderQueue.then(afterPaint).then(function () {
      if (mine !== renderToken) return;
      began = true;
      report('start', serial);
      return orTyped(function (source) { return typesetInto(el, source); }, src, tex,
                     function () { return el.querySelector('[data-mjx-error]'); }).then(function () {
        if (mine !== renderToken) return;
        applySizeFloor();
        applyDigitStyle();
      });
    }).catch(function (err) {
      if (mine !== renderToken) return;
      var msg = messageOf(err);
      if (msg.indexOf("Can't load") >= 0 && !plainOnly()) {
        recoverFromBrokenEngine();
        return;
      }
      notice = 'failure';
      failureReason = msg;
      el.textContent = noticeText();
    }).then(function () {
      if (mine === renderToken) el.classList.remove('rendering');
      if (!began) return;
      report('done', serial);
      // Laying out and painting a long formula follows the script and takes a while of its own.
      return afterPaint().then(function () { report('shown', serial); });
    });
    return renderQueue;
  };

  // The width of 1 ex at a font size of 1000 px, from a real layout with the page's fonts
  // (the ratio of ex to em depends on the font metrics); 0 until first measured.
  var exAt1000 = 0;

  // Typesets on its own for export and returns {token, width, height, depth, svg} or
  // {token, error} to the script call itself: MathJax's tex2svg is synchronous, so the
  // caller has its answer in one round trip. Sizes are in em at a font size of 1. `typed`,
  // when given, is the text `tex` was restyled from, rendered instead where `tex` fails.
  // The program asks only once the page has said it is ready (MathJax started). It counts
  // the time of the conversion from the moment it begins (the page may be busy typesetting
  // the live preview before).
  window.getSVG = function (tex, token, typed) {
    console.info('quillex-export start ' + token);
    window.__svg = '';
    window.__svgMeta = null;
    // MathJax keeps every SVG at least em/1000 em wide and tall (meant as one pixel):
    // with em 1000 a short formula would grow to a 1 em box that no longer sits on its
    // baseline. Its default metrics keep that floor negligible; the container stays 100 em.
    var options = { display: true, em: 16, ex: 8, containerWidth: 1600 };
    var probe = null;
    try {
      if (!window.MathJax || !MathJax.tex2svg) throw new Error('MathJax 没有加载成功');
      var node = orTypedNow(function (source) { return MathJax.tex2svg(source, options); }, tex, typed,
                            function (n) { return n && n.querySelector && n.querySelector('[data-mjx-error]'); });
      var svg = (node && node.tagName && node.tagName.toLowerCase() === 'svg') ? node
              : (node && node.querySelector ? node.querySelector('svg') : null);
      if (!svg) throw new Error('没拿到 svg');
      var align = /vertical-align:\s*(-?[\d.]+)ex/.exec(svg.getAttribute('style') || '');
      var widthEx = exLength(svg.getAttribute('width'));
      var heightEx = exLength(svg.getAttribute('height'));
      var widthPx, heightPx;
      if (exAt1000 > 0 && widthEx !== null && heightEx !== null) {
        // Sized in ex (nearly always): its box at 1000 px follows without laying it out.
        widthPx = widthEx * exAt1000;
        heightPx = heightEx * exAt1000;
      } else {
        // Laid out at 1000 px (a tagged formula is as wide as its container).
        probe = document.createElement('div');
        probe.setAttribute('style', 'position:absolute;left:-99999px;top:0;font-size:1000px;line-height:0;visibility:hidden');
        probe.appendChild(node);
        var span = document.createElement('span');
        span.setAttribute('style', 'display:inline-block;width:1ex;height:0');
        probe.appendChild(span);
        document.body.appendChild(probe);
        var rect = svg.getBoundingClientRect();
        widthPx = rect.width;
        heightPx = rect.height;
        exAt1000 = span.getBoundingClientRect().width;
      }
      var exPx = exAt1000 || 500;
      var depthPx = align ? Math.abs(parseFloat(align[1])) * exPx : 0;
      var meta = { token: token, width: widthPx / 1000, height: heightPx / 1000, depth: depthPx / 1000 };
      var markup = svg.outerHTML;
      window.__svgMeta = meta;
      window.__svg = markup;
      return { token: token, width: meta.width, height: meta.height, depth: meta.depth, svg: markup };
    } catch (err) {
      window.__svgMeta = { token: token, error: messageOf(err) };
      return window.__svgMeta;
    } finally {
      if (probe) probe.remove();
    }
  };

  // Display MathML of tex, returned to the call and left in __mml; '' on failure.
  window.getMathML = function (tex) {
    window.__mml = '';
    try {
      window.__mml = String(MathJax.tex2mml(tex, { display: true }));
    } catch (e) {
      window.__mml = '';
    }
    return window.__mml;
  };

  // Tells the program the page can convert: MathJax has started, or is not there at all.
  function reportReady() {
    console.info('quillex-page ready');
  }

  window.addEventListener('load', function () {
    if (!window.MathJax || !MathJax.startup) {
      showPlaceholder();
      reportReady();
      return;
    }
    // A render requested while MathJax was starting keeps its place.
    var asked = renderToken;
    MathJax.startup.promise.then(function () {
      if (renderToken === asked) showPlaceholder();
    }).then(reportReady, reportReady);
  });
  setTimeout(function () {
    if (!window.MathJax || !MathJax.startup) showPlaceholder();
  }, 2500);
})();
</script>
</body>
</html>
)PAGE";

// Copies when the destination is missing or its size differs (an unreadable size counts as different).
void refreshCopy(const QString& source, const QString& destination)
{
    // Both file infos are built anew on each call, so the decision reflects the disk as it is now.
    // Only byte counts are compared and neither file is read, which makes a call with an
    // up-to-date script cost two size lookups instead of a full copy.
    const QFileInfo dest(destination);
    // A missing destination skips the comparison and goes straight to the copy. QFileInfo follows
    // symbolic links, so a link whose target is gone also counts as missing here.
    if (dest.exists()) {
        // The source may be a path into the program's own resources (":/..."), which QFileInfo
        // answers for just as it does for a file on disk.
        const QFileInfo src(source);
        // A source that does not exist counts as 0 bytes. Against a destination of 120 bytes that
        // is a difference and the copy is attempted; against an empty destination the two are
        // equal and nothing happens.
        const qint64 sourceSize = src.exists() ? src.size() : 0;
        // Something other than a regular file under the destination name, such as a folder, gets
        // -1. File sizes start at 0, so -1 can never equal the source size and the early return is
        // ruled out.
        const qint64 destinationSize = dest.isFile() ? dest.size() : -1;
        // With 5000 bytes on both sides the function ends here and the destination is not touched,
        // so its modification time stays as well. With 5000 against 5200 control falls through to
        // the copy below.
        if (sourceSize == destinationSize)
            return;
    }
    // Replaced only once the new copy is whole: on a full disk the old script stays.
    SafeFile::copy(source, destination);
}

// Turns a path into an optional that is filled only when something exists there at the moment of
// the call. The two script lookups below share it, and prepare() reads an empty result as "make no
// copy". A folder would count as existing too, since the kind of entry is not tested.
std::optional<QString> existing(const QString& path)
{
    // The optional type is spelled out in the first branch because QString and std::nullopt have
    // no common type, and the conditional expression would not compile without it.
    return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
}

} // namespace

// Hands out a reference to one shared array that lives until the program ends, so callers may hold
// on to it without copying. An edit to kPage reaches the disk at the next prepare(), because the
// page, unlike the scripts, is written without comparing sizes first.
const QByteArray& htmlTemplate()
{
    // Built on the first call only; the language makes that initialisation happen once even when
    // several threads arrive together. The length is passed explicitly as sizeof(kPage) - 1, which
    // leaves out the closing zero byte of the literal: for a literal "abc", sizeof is 4 and the
    // array holds 3 bytes. The count is in bytes, not characters, so the Chinese texts in the page
    // are carried whole.
    static const QByteArray page(kPage, sizeof(kPage) - 1);
    return page;
}

// Despite the name, the value is a resource path and not a URL with a scheme. It suits QFileInfo
// and file copying, which is how prepare() uses it; the page never sees it and loads the copy on
// disk instead.
std::optional<QString> bundledScriptURL()
{
    // The leading ":/" selects Qt's compiled-in resources. If the program was built without this
    // entry, the result is empty and prepare() leaves whatever tex-svg.js is already in the
    // folder.
    return existing(QStringLiteral(":/mathjax/tex-svg.js"));
}

// Looked up separately from the main script, so either one can be absent without affecting how the
// other is handled. The page names this extension in its MathJax loader settings as 'ui/safe',
// with './safe.js' as its source.
std::optional<QString> bundledSafeScriptURL()
{
    return existing(QStringLiteral(":/mathjax/safe.js"));
}

// Only computes the path and creates nothing; prepare() makes sure the folder is there. The text
// is put together again on each call, so it follows whatever cacheDir() returns at that time.
QString folder()
{
    // A forward slash is right on every platform here, because Qt's file classes accept it
    // everywhere, Windows included.
    return AppPaths::cacheDir() + QStringLiteral("/preview");
}

// The form for normal use: it fills in the cache folder and the built-in scripts and leaves all
// the work to the overload below, so both follow the same steps and fail in the same way.
std::optional<QUrl> prepare()
{
    return prepare(folder(), bundledScriptURL(), bundledSafeScriptURL());
}

// Taking the folder and scripts as arguments lets the same steps run on a folder outside the
// cache. The order is folder, scripts, page: by the time a URL is returned, the copies the page
// refers to have already been attempted. Repeated calls are fine, since matching scripts are
// skipped and the page is replaced with the same bytes.
std::optional<QUrl> prepare(const QString& dir, const std::optional<QString>& script,
                            const std::optional<QString>& safeScript)
{
    // Has to come first, as both copies and the page are written into this folder. Its outcome is
    // not looked at here.
    AppPaths::ensure(dir);
    // The target name must stay equal to the src of the script tag in the page. With no such file
    // beside the page, MathJax.typesetPromise is missing and a render ends in the page's failure
    // notice. How the copy went does not change what prepare() returns.
    if (script)
        refreshCopy(*script, dir + QStringLiteral("/tex-svg.js"));
    // This name is likewise fixed by the page, in the source map of its loader settings, so a
    // rename has to be made in both places.
    if (safeScript)
        refreshCopy(*safeScript, dir + QStringLiteral("/safe.js"));

    // The page sits directly in the folder with the scripts and not in a subfolder, because its
    // "./" and bare names are resolved against its own location.
    const QString pagePath = dir + QStringLiteral("/preview.html");
    // The one step that can make prepare() return nothing. Scripts refreshed before this point
    // stay in the folder, and a later call finds them with matching sizes and skips them.
    if (!SafeFile::write(pagePath, htmlTemplate()))
        return std::nullopt;
    return QUrl::fromLocalFile(QFileInfo(pagePath).absoluteFilePath());
}

} // namespace PreviewAssets
