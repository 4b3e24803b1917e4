#pragma once

#include <QLineEdit>
#include <QString>

class QMimeData;

namespace sorvanti::ui {

/// The search box: each letter in it is its capital where that capital is
/// one character WIN1252 holds, and stays as it came otherwise ("ß" and "µ"
/// stay, "ÿ" becomes "Ÿ"), whichever way it got there (typed, pasted,
/// dropped, set); the text keeps its length, so the cursor, the selection
/// and undo stay as the user left them. Its hint shows only while it is
/// empty and without the focus, and a typed carriage return asks for a
/// search.
class SearchBox final : public QLineEdit
{
    Q_OBJECT

public:
    explicit SearchBox(QWidget* parent = nullptr);

    void setHint(const QString& hint);

    /// The text with each character turned into its capital where the rule
    /// above allows; always as long as the text.
    static QString capitals(const QString& text);

signals:
    /// The character 13 was typed (Enter, Return or Ctrl+M), before the box
    /// handles the key itself.
    void searchRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updatePlaceholder();
    void pasteCapitals();
    void startUndoStep();

    QString m_hint;
};

} // namespace sorvanti::ui
