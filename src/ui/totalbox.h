#pragma once

#include <QFont>
#include <QLineEdit>

namespace sorvanti::ui {

/// The total box: an ordinary edit box whose text, while the box does not
/// have the focus, is never shown in part as if it were whole. A text wider
/// than the box is drawn whole in a smaller font, down to kMinimumPixelSize;
/// one that does not fit even then is drawn from its first character with
/// an ellipsis at the right edge. The whole text is always the tooltip (and,
/// as in any edit box, the accessible value). While the box has the focus it
/// is drawn as any edit box, so that typing shows where the cursor is.
class TotalBox final : public QLineEdit
{
    Q_OBJECT

public:
    /// The smallest font the text is drawn in, in pixels.
    static constexpr int kMinimumPixelSize = 7;

    explicit TotalBox(QWidget* parent = nullptr);

    /// The font the text is drawn in without the focus.
    QFont shownFont() const;
    /// Whether the text is cut at the right edge, with the ellipsis.
    bool isCut() const;
    /// Where the text goes inside the frame.
    QRect textArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showWhole();
};

} // namespace sorvanti::ui
