#include "ui/searchbox.h"

#include "core/win1252.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QValidator>

namespace sorvanti::ui {

namespace {

// A character's full capital where that is one character WIN1252 holds,
// else the character itself. Text in the box is only ever changed one
// character for one, which keeps its length and so everything that points
// into it.
QChar capital(QChar c)
{
    if (c.isSurrogate())
        return c;
    const QString upper = QString(c).toUpper();
    return upper.size() == 1 && win1252::encode(upper) ? upper.front() : c;
}

// Sees every way text gets in that the box does not turn into capitals on
// the way (a drop, setText); there the line edit starts a new undo history.
class CapitalsValidator final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        input = SearchBox::capitals(input);
        return Acceptable;
    }
};

} // namespace

SearchBox::SearchBox(QWidget* parent)
    : QLineEdit(parent)
{
    setValidator(new CapitalsValidator(this));
}

QString SearchBox::capitals(const QString& text)
{
    QString result = text;
    // Only detached when a character changes.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = capital(text.at(i));
        if (c != text.at(i))
            result[i] = c;
    }
    return result;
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

// The line edit's own paste makes the pasted text an undo step of its own
// by a cursor move; the same is done here by moving away and back.
void SearchBox::startUndoStep()
{
    const int cursor = cursorPosition();
    if (hasSelectedText()) {
        const int start = selectionStart();
        const int length = int(selectedText().size());
        const bool cursorAtStart = cursor == start;
        setCursorPosition(cursorAtStart ? start + length : start);
        if (cursorAtStart)
            setSelection(start + length, -length);
        else
            setSelection(start, length);
    } else if (!text().isEmpty()) {
        setCursorPosition(cursor > 0 ? cursor - 1 : cursor + 1);
        setCursorPosition(cursor);
    }
}

void SearchBox::pasteCapitals()
{
    if (isReadOnly())
        return;
    const QString pasted = QGuiApplication::clipboard()->text();
    if (pasted.isEmpty() && !hasSelectedText())
        return;
    startUndoStep();
    insert(capitals(pasted));
    startUndoStep();
}

void SearchBox::keyPressEvent(QKeyEvent* event)
{
    // By the character rather than the key, so that Ctrl+M searches too.
    const QString typed = event->text();
    for (const QChar c : typed) {
        if (c.unicode() == 13)
            emit searchRequested();
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteCapitals();
        event->accept();
        return;
    }
    const QString upper = capitals(typed);
    if (upper == typed) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Typed in capitals already, the validator has nothing to change and
    // the line edit keeps its undo history.
    QKeyEvent capital(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                      event->nativeVirtualKey(), event->nativeModifiers(), upper, event->isAutoRepeat(),
                      quint16(event->count()));
    QLineEdit::keyPressEvent(&capital);
    event->setAccepted(capital.isAccepted());
}

void SearchBox::inputMethodEvent(QInputMethodEvent* event)
{
    const QString upper = capitals(event->commitString());
    if (upper == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent capital(event->preeditString(), event->attributes());
    capital.setCommitString(upper, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&capital);
    event->setAccepted(capital.isAccepted());
}

void SearchBox::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's paste goes the way Ctrl+V does. The line edit names its
    // entries only by their (translated) texts.
    const QString pasteText = QCoreApplication::translate("QLineEdit", "&Paste");
    for (QAction* action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == pasteText) {
            disconnect(action, &QAction::triggered, this, nullptr);
            connect(action, &QAction::triggered, this, &SearchBox::pasteCapitals);
        }
    }
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace sorvanti::ui
