/*
 * Filters and reshapes text on its way into a single-line box. A keystroke first passes the
 * key-press handler, if one is set, and what is left goes to QLineEdit, where the validator
 * applies the character case. Text set from code skips the handler but still meets the validator.
 * The placeholder is worked out again at each focus change.
 */
#include "window/edit.h"

#include "shell/application.h"

#include <QKeyEvent>
#include <QValidator>

namespace sorvanti {

namespace {

// Applies the case to every way text gets in: typing, pasting, setText.
class CaseValidator final : public QValidator
{
public:
    CaseValidator(Edit::CharCase charCase, QObject* parent)
        : QValidator(parent)
        , m_charCase(charCase)
    {
    }

    // Rewrites the text in place and accepts it, so the case setting changes input but rejects
    // none.
    State validate(QString& input, int&) const override
    {
        input = m_charCase == Edit::CharCase::UpperCase ? input.toUpper() : input.toLower();
        return Acceptable;
    }

private:
    Edit::CharCase m_charCase;
};

} // namespace

Edit::Edit(QWidget* parent)
    : QLineEdit(parent)
{
}

// Deletes the old validator first, as the box would otherwise keep it as a child until its own
// end; with none set, the delete does nothing. Text already in the box is converted at once: with
// UpperCase, "Ana" becomes "ANA".
void Edit::setCharCase(CharCase charCase)
{
    m_charCase = charCase;
    delete validator();
    setValidator(charCase == CharCase::Normal ? nullptr : new CaseValidator(charCase, this));
    if (charCase != CharCase::Normal) {
        QString t = text();
        int pos = cursorPosition();
        validator()->validate(t, pos);
        if (t != text())
            setText(t);
    }
}

void Edit::setTextHint(const QString& hint)
{
    m_textHint = hint;
    updatePlaceholder();
}

void Edit::updatePlaceholder()
{
    // The hint names what to type; it goes once the box has the focus.
    setPlaceholderText(hasFocus() ? QString() : m_textHint);
}

void Edit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    updatePlaceholder();
}

void Edit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    updatePlaceholder();
}

// Keys without text, such as the arrows, go straight to the box; Enter carries a carriage return
// and so reaches the handler.
void Edit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    if (!m_onKeyPress || text.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QString passed;
    for (QChar c : text) {
        QChar key = c;
        try {
            m_onKeyPress(this, key);
        } catch (...) {
            // A failed handler ends the handling of the keystroke.
            if (shell::Application* app = shell::Application::instance())
                app->relay(std::current_exception());
            event->accept();
            return;
        }
        if (!key.isNull())
            passed += key;
    }
    if (passed == text) {
        QLineEdit::keyPressEvent(event);
    } else if (passed.isEmpty()) {
        event->accept();
    } else {
        // An event's text is passed on through a copy, and the copy's accepted state is handed
        // back so that Qt treats the real event alike.
        QKeyEvent changed(event->type(), event->key(), event->modifiers(), passed, event->isAutoRepeat(),
                          ushort(event->count()));
        QLineEdit::keyPressEvent(&changed);
        event->setAccepted(changed.isAccepted());
    }
}

} // namespace sorvanti
