#pragma once

#include "translation/FKymPrevod.h"
#include "uikit/Panel.h"

#include <QPlainTextEdit>

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers the translator's window whenever it is shown modally: each
// question takes the next step (then the last one again), and the keys asked
// about are recorded.
class TranslatorScript {
public:
    using Step = std::function<void(TFKymPrevod&)>;

    explicit TranslatorScript(QList<Step> steps) : m_steps(std::move(steps)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* window = qobject_cast<TFKymPrevod*>(QApplication::activeModalWidget());
            if (!window || window == m_answered)
                return;
            if (!window->isActiveWindow()) {  // keys reach the window's shortcuts once it is active
                QApplication::setActiveWindow(window);
                return;
            }
            m_answered = window;
            asked << window->PControl->Caption();
            const Step& step = m_steps[qMin(m_next++, m_steps.size() - 1)];
            step(*window);
        });
        m_timer.start();
    }

    QStringList asked;

private:
    QList<Step> m_steps;
    qsizetype m_next = 0;
    QTimer m_timer;
    QPointer<TFKymPrevod> m_answered;
};
