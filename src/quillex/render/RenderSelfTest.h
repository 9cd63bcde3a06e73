#pragma once

#include <QFuture>
#include <QString>

// The render self-test: renders LaTeX offscreen (4 s budget) and writes stem.svg (flat,
// black), stem.png (11 pt, scale 4) and stem.web.svg (20 pt). Gives the status line:
// "render-svg: w=…em h=…em depth=…em svg=…B png=…B web=…B", or "render-svg: 渲染失败"
// with no file written. Main thread.
namespace RenderSelfTest {

QFuture<QString> run(const QString& latex, const QString& stem);

} // namespace RenderSelfTest
