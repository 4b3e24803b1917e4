#include "ui/searchbox.h"

#include <QKeyEvent>
#include <QValidator>

namespace sorvanti::ui {

namespace {

// A validator sees every way text gets in: typing, pasting and setText.
class UpperCaseValidator final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

SearchBox::SearchBox(QWidget* parent)
    : QLineEdit(parent)
{
    setValidator(new UpperCaseValidator(this));
}

void SearchBox::setHint(const QString& hint)
{
    m_hint = hint;
    updatePlaceholder();
}

void SearchBox::updatePlaceholder()
{
    // The hint names what to type; it goes once the box has the focus.
    setPlaceholderText(hasFocus() ? QString() : m_hint);
}

void SearchBox::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    updatePlaceholder();
}

void SearchBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    updatePlaceholder();
}

void SearchBox::keyPressEvent(QKeyEvent* event)
{
    // By the character rather than the key, so that Ctrl+M searches too.
    const QString typed = event->text();
    for (const QChar c : typed) {
        if (c.unicode() == 13)
            emit searchRequested();
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace sorvanti::ui
