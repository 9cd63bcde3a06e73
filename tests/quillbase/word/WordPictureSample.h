#pragma once

#include "TestEnvironment.h"
#include "render/FormulaImage.h"

#include <QFile>

#include <gtest/gtest.h>

// MathJax's SVG of x^2 (kept by the rendering tests), with its metrics: the picture the Word
// package tests build from.
inline FormulaImage::Rendered mathjaxX2Sample()
{
    QFile f(TestEnvironment::sourceDir() + QStringLiteral("/quillbase/render/fixtures/mathjax-x2.svg"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    FormulaImage::Rendered r;
    r.svg = QString::fromUtf8(f.readAll());
    r.widthEm = 2.5;
    r.heightEm = 1.2;
    r.depthEm = 0.25;
    return r;
}
