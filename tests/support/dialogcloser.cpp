/*
 * Finds the active modal message box from a repeating timer, which the box's own event loop keeps
 * firing while its caller waits. One pass records the box, runs the callback, then presses the
 * first queued answer.
 */
#include "dialogcloser.h"

#include <QAbstractButton>
#include <QApplication>

namespace sorvanti::test {

DialogCloser::DialogCloser(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &DialogCloser::poll);
    m_timer.start();
}

DialogCloser::~DialogCloser() = default;

QString DialogCloser::allTexts() const
{
    QStringList texts;
    for (const Seen& s : m_seen)
        texts << s.caption << s.text;
    return texts.join(QLatin1Char('\n'));
}

void DialogCloser::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->property("sorvantiAnswered").toBool())
        return;
    // Marked before the callback runs, so that a poll from an event loop inside it does not record
    // and answer the box twice.
    box->setProperty("sorvantiAnswered", true);
    Seen seen;
    seen.objectName = box->objectName();
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.detail = box->informativeText();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    seen.modal = box->isModal();
    seen.hasOwner = box->parentWidget() != nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != box && w->isVisible() && !qobject_cast<QMessageBox*>(w))
            seen.otherWindowVisible = true;
    }
    m_seen.append(seen);
    if (m_onBox)
        m_onBox();
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    // When the box lacks the chosen button, it is still closed, with that answer as its result.
    if (QAbstractButton* button = box->button(answer))
        button->click();
    else
        box->done(answer);
}

} // namespace sorvanti::test
