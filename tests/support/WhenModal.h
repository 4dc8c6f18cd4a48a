#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

// Answers the modal window of class T once it is open (polled, since the
// window opens inside the code under test).
template <typename T>
class WhenModal {
public:
    explicit WhenModal(std::function<void(T&)> answer) : m_answer(std::move(answer)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!window)
                return;
            m_timer.stop();
            m_answer(*window);
        });
        m_timer.start(5);
    }

private:
    std::function<void(T&)> m_answer;
    QTimer m_timer;
};
