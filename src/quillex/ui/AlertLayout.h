#pragma once

class QMessageBox;

// The program's alerts drawn alike: the title line in the UI font's semibold, the message
// under it in the UI font, and a width that lets a sentence wrap over two or three lines
// instead of Qt's narrow column. Call after the texts are set, before the box is shown.
namespace AlertLayout {

// The narrowest an alert's text column gets, in points.
constexpr int minimumTextWidth = 300;

void apply(QMessageBox& box);

} // namespace AlertLayout
