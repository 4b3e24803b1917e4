#pragma once

class QWidget;

namespace sorvanti::ui {

/// Gives the main window's controls (found by their object names) the
/// names and descriptions a screen reader announces: what each is for, in
/// Portuguese, as the window's captions are.
void describeControls(QWidget& window);

} // namespace sorvanti::ui
