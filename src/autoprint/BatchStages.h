#pragma once

#include <QElapsedTimer>

#include <array>
#include <atomic>

// Where the rows of a run spend their time, summed over the run: the batch
// benchmark prints it. The PDFs are written on other threads, so the sums
// are safe to add to from any thread.
class TBatchStages {
public:
    enum Stage { Script, Report, Pdf, Archive, Database, Files, Mail, StageCount };
    static constexpr std::array<const char*, StageCount> kNames = {"script",   "layout", "PDF", "archive",
                                                                   "database", "files",  "mail"};

    double seconds(Stage stage) const { return double(m_nanoseconds[stage].load()) / 1e9; }

    // Adds the time from its making to its end to one stage.
    class Timed {
    public:
        Timed(TBatchStages& stages, Stage stage) : m_stages(stages), m_stage(stage) { m_clock.start(); }
        ~Timed() { m_stages.m_nanoseconds[m_stage] += m_clock.nsecsElapsed(); }
        Timed(const Timed&) = delete;
        Timed& operator=(const Timed&) = delete;

    private:
        TBatchStages& m_stages;
        Stage m_stage;
        QElapsedTimer m_clock;
    };

private:
    std::array<std::atomic<qint64>, StageCount> m_nanoseconds{};
};
