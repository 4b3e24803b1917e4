#pragma once

#include <QLineEdit>
#include <QString>

namespace sorvanti::ui {

/// The search box: what it holds is in capitals whichever way it got there
/// (typed, pasted, set), its hint shows only while it is empty and without
/// the focus, and a typed carriage return asks for a search.
class SearchBox final : public QLineEdit
{
    Q_OBJECT

public:
    explicit SearchBox(QWidget* parent = nullptr);

    const QString& hint() const noexcept { return m_hint; }
    void setHint(const QString& hint);

signals:
    /// The character 13 was typed (Enter, Return or Ctrl+M), before the box
    /// handles the key itself.
    void searchRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updatePlaceholder();

    QString m_hint;
};

} // namespace sorvanti::ui
