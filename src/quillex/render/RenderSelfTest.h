#pragma once

#include <QFuture>
#include <QString>

// The render self-test: renders LaTeX offscreen (4 s budget) and writes stem.svg (flat,
// black), stem.png (11 pt, scale 4) and stem.web.svg (20 pt). Main thread.
namespace RenderSelfTest {

struct Outcome
{
    // "render-svg: w=…em h=…em depth=…em svg=…B png=…B web=…B" once all is written;
    // "render-svg: 渲染失败" with no file written; "render-svg: 保存 <file> 失败：<reason>"
    // when a file could not be written (it keeps what it held; the files after it are not
    // written).
    QString line;
    bool ok = false;
};

QFuture<Outcome> run(const QString& latex, const QString& stem);

} // namespace RenderSelfTest
