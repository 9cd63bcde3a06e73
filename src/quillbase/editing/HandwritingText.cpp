#include "editing/HandwritingText.h"

#include "engines/AIEngine.h"

#include <QList>
#include <QStringView>
#include <QTextBoundaryFinder>

namespace {

// UTF-16 offsets where each user-perceived character starts, plus the text's length.
QList<qsizetype> graphemeStarts(const QString& text)
{
    QList<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = finder.toNextBoundary(); p >= 0; p = finder.toNextBoundary())
        starts.append(p);
    starts.prepend(0);
    return starts;
}

} // namespace

namespace HandwritingText {

QString normalize(const QString& text)
{
    QString t = AIEngine::stripFences(text);

    // Compared by whole characters: "(" with a combining mark on it is no delimiter.
    const QList<qsizetype> starts = graphemeStarts(t);
    const qsizetype count = starts.size() - 1;
    auto character = [&](qsizetype i) { return QStringView(t).mid(starts[i], starts[i + 1] - starts[i]); };
    if (count > 4 && character(0) == u"\\" && character(1) == u"(" && character(count - 2) == u"\\"
        && character(count - 1) == u")")
        t = t.mid(starts[2], starts[count - 2] - starts[2]);

    return t.trimmed();
}

} // namespace HandwritingText
